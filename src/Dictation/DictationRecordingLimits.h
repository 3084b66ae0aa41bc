#pragma once

#include "Dictation/DictationAudioPump.h"
#include "Dictation/DictationSession.h"
#include "Domain/DictationClock.h"
#include "Domain/DictationStreamingServing.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace vantro {

// The tasks that run beside a recording once it streams: the pump that hands the audio to
// the client, and the timer that ends a recording the user did not stop. The recording
// ends at its maximum duration, counted from the start of the capture, or as soon as the
// pump has sent all the audio a dictation may send; both end it the same way, from the
// timer's own task.
namespace DictationRecordingLimits {

// Starts handing the pump's frames to `client`. On an error `failed` is awaited with it,
// then the task fails with it; when the audio budget is used up `budgetReached` is called.
Task<> startAudioPump(std::shared_ptr<DictationAudioPump> pump,
    std::shared_ptr<DictationStreamingServing> client,
    std::function<QCoro::Task<>(std::exception_ptr)> failed, std::function<void()> budgetReached);

// Arms (or re-arms) `session`'s maximum-duration timer: `reached` is awaited once the
// recording has lasted `maximumDuration` since its capture started, or at once when the
// session's audio budget was reached. Stopping or replacing the session's timer, or the
// session going, cancels it.
void armMaximumDuration(DictationSession& session, std::shared_ptr<DictationClock> clock,
    std::chrono::nanoseconds maximumDuration, std::function<QCoro::Task<>()> reached);

} // namespace DictationRecordingLimits

} // namespace vantro
