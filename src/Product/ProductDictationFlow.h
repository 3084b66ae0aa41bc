#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

class ProductDictationControlling;
class ProductFlowState;
class ProductPermissionFlow;
struct ProductDependencies;

// What the shortcut and the ready surface ask of dictation: the press that starts or stops
// it (the voice test during onboarding), stopping one under way, and writing a result again.
// A press is answered only where dictation is offered and the gate allows it; a press while
// listening always stops; a press the gate refuses is reported to what refused it. Main
// thread.
class ProductDictationFlow final {
public:
    ProductDictationFlow(
        const ProductDependencies& dependencies, ProductFlowState& state, ProductPermissionFlow& permissions);
    ProductDictationFlow(const ProductDictationFlow&) = delete;
    ProductDictationFlow& operator=(const ProductDictationFlow&) = delete;

    // Whether a dictation is under way, from its start to the end of its insertion.
    static bool isUnderWay(const ProductDictationControlling& dictation);
    // Cancels a dictation under way and announces the change; does nothing otherwise.
    static QCoro::Task<> stopIfUnderWay(
        ProductDictationControlling& dictation, const ProductFlowState& state);

    QCoro::Task<> toggleDictation();
    QCoro::Task<> stopActiveDictation();
    QCoro::Task<bool> retryInsertion();

private:
    bool gateAllowsPress() const;
    // The gate, telling what refused a press that it refused.
    bool admitPress() const;
    QCoro::Task<> stopListening();
    QCoro::Task<> pressDuringVoiceTest();
    QCoro::Task<> pressWhenReady();

    const ProductDependencies& m_d;
    ProductFlowState& m_state;
    ProductPermissionFlow& m_permissions;
};

} // namespace vantro
