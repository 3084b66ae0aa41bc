#pragma once

#include "Product/ProductDictationControlling.h"
#include "Support/FakeCallLog.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace vantro::test {

// The dictation runtime as the product flow sees it: a state the test sets and commands
// that are logged ("toggle", "toggleVoiceTest", "cancel", "retryInsertion",
// "clearVoiceTestResult"). By default toggle() moves idle → listening → completed, the
// voice test likewise, cancel() returns an active engine to idle, and retryInsertion()
// answers `insertionRetryResult`. Every command that changes something announces the
// change to the observers; a test that sets a value by hand calls announceChange().
class FakeProductDictationControl final : public ProductDictationControlling {
public:
    const DictationState& state() const override { return currentState; }
    DictationMode mode() const override { return currentMode; }
    const std::optional<QString>& voiceTestResultText() const override { return voiceTestResult; }
    void clearVoiceTestResult() override;
    // Logs "setMode"; takes the mode unless `refuseModeChanges` (a store that cannot save).
    void setMode(DictationMode mode) override;

    QCoro::Task<> toggle() override;
    QCoro::Task<> toggleVoiceTest() override;
    QCoro::Task<bool> cancel() override;
    QCoro::Task<bool> retryInsertion() override;
    void observeChanges(QObject* receiver, std::function<void()> handler) override;

    // Calls the observers whose receiver still exists, as the runtime's changed() does.
    void announceChange();

    DictationState currentState;
    DictationMode currentMode = DictationMode::smart;
    std::optional<QString> voiceTestResult;
    bool insertionRetryResult = true;
    bool refuseModeChanges = false;
    FakeCallLog calls;

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_observers;
};

} // namespace vantro::test
