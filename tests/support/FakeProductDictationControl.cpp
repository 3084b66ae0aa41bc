/*
 * Stands in for the dictation control by moving between states at once, with no audio or network.
 * The two toggles and cancel() share currentState, so each acts on whatever state the others left.
 * Every method here first adds its name to calls, so refused or ineffective requests are recorded
 * too.
 */
#include "support/FakeProductDictationControl.h"

namespace vantro::test {

void FakeProductDictationControl::clearVoiceTestResult()
{
    calls.add("clearVoiceTestResult");
    voiceTestResult.reset();
}

void FakeProductDictationControl::setMode(DictationMode mode)
{
    calls.add("setMode");
    // A refused change leaves currentMode as it was and gives the caller no sign of it.
    if (!refuseModeChanges)
        currentMode = mode;
}

QCoro::Task<> FakeProductDictationControl::toggle()
{
    calls.add("toggle");
    currentState = currentState.kind() == DictationState::Kind::listening ? DictationState::completed()
                                                                          : DictationState::listening({});
    co_return;
}

QCoro::Task<> FakeProductDictationControl::toggleVoiceTest()
{
    calls.add("toggleVoiceTest");
    currentState = currentState.kind() == DictationState::Kind::listening ? DictationState::completed()
                                                                          : DictationState::listening({});
    co_return;
}

QCoro::Task<bool> FakeProductDictationControl::cancel()
{
    calls.add("cancel");
    // Only the four states of a run in progress can be cancelled; any other state stays untouched
    // and gives false.
    switch (currentState.kind()) {
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
        currentState = DictationState::idle();
        co_return true;
    default:
        co_return false;
    }
}

QCoro::Task<bool> FakeProductDictationControl::retryInsertion()
{
    calls.add("retryInsertion");
    co_return insertionRetryResult;
}

} // namespace vantro::test
