#pragma once

#include "Support/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

namespace vantro {

// Suspends the calling coroutine until `clock` has advanced by `duration` (a duration of zero
// or less returns at once). Throws CancellationError when `token` stops first: the sleeper
// resumes at the next turn of the event loop and its alarm is disarmed, so it never fires
// later. Main thread only; `clock` must outlive the sleep.
//
//     co_await sleepFor(750ms, token, continuousClock);
QCoro::Task<> sleepFor(Clock::Duration duration, std::stop_token token, Clock& clock);

// The same with an absolute deadline on `clock` (for loops that must not drift).
QCoro::Task<> sleepUntil(Clock::Instant deadline, std::stop_token token, Clock& clock);

} // namespace vantro
