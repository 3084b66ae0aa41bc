/*
 * Turns a press into a start, a stop or a refusal of dictation. toggleDictation() stops a
 * listening dictation first, then asks the gate, then lets the phase choose between the voice test
 * and ordinary dictation. Both starting paths read the permissions afresh and ask the gate again
 * before they toggle, because either answer can change during an await. Once a dictation call has
 * finished, the shared state is published so that its readers look again.
 */
#include "Product/ProductDictationFlow.h"

#include "Permissions/ProductPermissionServing.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductDictationControlling.h"
#include "Product/ProductFlowState.h"
#include "Product/ProductPermissionFlow.h"

namespace vantro {

// Keeps references only, so all three arguments must outlive this object and any task it has
// started.
ProductDictationFlow::ProductDictationFlow(
    const ProductDependencies& dependencies, ProductFlowState& state, ProductPermissionFlow& permissions)
    : m_d(dependencies)
    , m_state(state)
    , m_permissions(permissions)
{
}

bool ProductDictationFlow::isUnderWay(const ProductDictationControlling& dictation)
{
    // resultFallback counts as under way, so stopIfUnderWay() cancels from there too. A kind not
    // listed here counts as idle.
    switch (dictation.state().kind()) {
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
    case DictationState::Kind::inserting:
    case DictationState::Kind::resultFallback:
        return true;
    default:
        return false;
    }
}

QCoro::Task<> ProductDictationFlow::stopIfUnderWay(
    ProductDictationControlling& dictation, const ProductFlowState& state)
{
    if (!isUnderWay(dictation))
        co_return;
    // The answer of cancel() is dropped: the state is published whether it was true or false.
    QCoro::Task<bool> cancel = dictation.cancel();
    co_await cancel;
    state.publish();
}

QCoro::Task<> ProductDictationFlow::stopActiveDictation()
{
    return stopIfUnderWay(*m_d.dictation, m_state);
}

bool ProductDictationFlow::gateAllowsPress() const
{
    // allowsNewDictation must be set, since calling an empty std::function throws. The listening
    // case matters after an await: if listening began meanwhile, the press still passes although
    // the gate is closed.
    return m_d.allowsNewDictation() || m_d.dictation->state().kind() == DictationState::Kind::listening;
}

bool ProductDictationFlow::admitPress() const
{
    if (gateAllowsPress())
        return true;
    // Refused for a required update: it is told, so its window can say why dictation waits
    // (a check under way, a download, a failure to retry) instead of the press doing nothing.
    if (m_d.newDictationRefused)
        m_d.newDictationRefused();
    return false;
}

QCoro::Task<> ProductDictationFlow::toggleDictation()
{
    // A press while listening always stops the dictation, whatever the gates say.
    if (m_d.dictation->state().kind() == DictationState::Kind::listening) {
        QCoro::Task<> stop = stopListening();
        co_await stop;
        co_return;
    }
    // Asked before the phase, so a refusal is reported even in a phase that offers no dictation.
    // An admitted press in such a phase does nothing.
    if (!admitPress())
        co_return;
    if (m_state.phase().isOnboarding(ProductOnboardingStep::voiceTest)) {
        QCoro::Task<> press = pressDuringVoiceTest();
        co_await press;
    } else if (m_state.phase().kind() == ProductPhase::Kind::ready) {
        QCoro::Task<> press = pressWhenReady();
        co_await press;
    }
}

QCoro::Task<> ProductDictationFlow::stopListening()
{
    // The phase decides which toggle ends the listening, matching the one the press paths start
    // with.
    if (m_state.phase().isOnboarding(ProductOnboardingStep::voiceTest)) {
        QCoro::Task<> stop = m_d.dictation->toggleVoiceTest();
        co_await stop;
    } else {
        QCoro::Task<> stop = m_d.dictation->toggle();
        co_await stop;
    }
    m_state.publish();
}

QCoro::Task<> ProductDictationFlow::pressDuringVoiceTest()
{
    QCoro::Task<ProductPermissionSnapshot> read = m_d.permissions->snapshot();
    m_state.setPermissionSnapshot(co_await read);
    // The gate may have closed while the snapshot was being read.
    if (!admitPress())
        co_return;
    if (m_state.permissionSnapshot().allowsDictation()) {
        QCoro::Task<> test = m_d.dictation->toggleVoiceTest();
        co_await test;
        m_state.publish();
    } else {
        // Leads back to the step that is open: with the disclosure accepted, onboarding not
        // completed and the microphone at needsSetup, the microphone step.
        m_state.advancePastPermissions();
    }
}

QCoro::Task<> ProductDictationFlow::pressWhenReady()
{
    QCoro::Task<> refresh = m_permissions.refreshPermissions();
    co_await refresh;
    // The refresh can take the phase away from ready. The phase is tested first, so a press that
    // no longer applies is dropped without being reported as refused.
    if (m_state.phase().kind() != ProductPhase::Kind::ready || !admitPress())
        co_return;
    if (m_state.permissionSnapshot().allowsDictation()) {
        QCoro::Task<> toggle = m_d.dictation->toggle();
        co_await toggle;
        m_state.publish();
    } else {
        // A press is always answered: the refresh leaves a sheet the user dismissed closed
        // (it must not reopen on every poll), but the press asks for it.
        m_permissions.presentPermissionRepair();
    }
}

QCoro::Task<bool> ProductDictationFlow::retryInsertion()
{
    // Outside ready the answer is false and dictation is not touched.
    if (m_state.phase().kind() != ProductPhase::Kind::ready)
        co_return false;
    QCoro::Task<bool> retry = m_d.dictation->retryInsertion();
    const bool written = co_await retry;
    m_state.publish();
    co_return written;
}

} // namespace vantro
