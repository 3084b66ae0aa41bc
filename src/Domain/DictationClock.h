#pragma once

#include "Support/Clock.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// The engine's clock: the maximum-duration timer of a dictation reads it and sleeps on it.
// It must keep counting while the computer sleeps, so a recording left running across a
// suspend still ends on time.
class DictationClock {
public:
    virtual ~DictationClock() = default;

    virtual Clock::Instant now() const = 0;

    // Suspends until the clock reaches `deadline` (returns at once when it has); throws
    // CancellationError when `token` stops first. Main thread only.
    virtual QCoro::Task<> sleepUntil(Clock::Instant deadline, std::stop_token token) = 0;
};

} // namespace vantro
