/*
 * Scripts the dictation engine in memory. Commands that change something log their name first,
 * update the public state and announce last, so an observer that reads the state sees the new
 * value. The coroutines have no co_await, so their effects don't wait for the event loop.
 */
#include "Product/FakeProductDictationControl.h"

namespace vantro::test {

void FakeProductDictationControl::clearVoiceTestResult()
{
    calls.add("clearVoiceTestResult");
    voiceTestResult.reset();
    announceChange();
}

void FakeProductDictationControl::setMode(DictationMode mode)
{
    calls.add("setMode");
    if (!refuseModeChanges)
        currentMode = mode;
    // Announced even when the mode was refused, so observers read the unchanged mode again.
    announceChange();
}

QCoro::Task<> FakeProductDictationControl::toggle()
{
    calls.add("toggle");
    // Only listening completes; any other kind starts listening, so three calls from idle give
    // listening, completed, listening.
    currentState = currentState.kind() == DictationState::Kind::listening ? DictationState::completed()
                                                                          : DictationState::listening({});
    announceChange();
    co_return;
}

QCoro::Task<> FakeProductDictationControl::toggleVoiceTest()
{
    calls.add("toggleVoiceTest");
    currentState = currentState.kind() == DictationState::Kind::listening ? DictationState::completed()
                                                                          : DictationState::listening({});
    announceChange();
    co_return;
}

QCoro::Task<bool> FakeProductDictationControl::cancel()
{
    calls.add("cancel");
    switch (currentState.kind()) {
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
        currentState = DictationState::idle();
        announceChange();
        co_return true;
    // Nothing active to cancel: the call is logged, but the state stays and no observer hears of
    // it.
    default:
        co_return false;
    }
}

QCoro::Task<bool> FakeProductDictationControl::retryInsertion()
{
    calls.add("retryInsertion");
    co_return insertionRetryResult;
}

void FakeProductDictationControl::observeChanges(QObject* receiver, std::function<void()> handler)
{
    m_observers.emplace_back(receiver, std::move(handler));
}

void FakeProductDictationControl::announceChange()
{
    // An observer may add another while it runs.
    const auto observers = m_observers;
    // A QPointer turns null when its object is destroyed, so a handler is skipped even if an
    // earlier one in this pass deleted its receiver.
    for (const auto& [receiver, handler] : observers) {
        if (receiver)
            handler();
    }
}

} // namespace vantro::test
