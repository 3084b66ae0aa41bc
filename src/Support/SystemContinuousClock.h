#pragma once

#include "Support/ContinuousClock.h"

namespace vantro {

// CLOCK_BOOTTIME; each alarm is a timerfd on that clock with an absolute deadline, watched by
// a QSocketNotifier, so a sleep that spans a suspend ends on time after the resume.
class SystemContinuousClock final : public ContinuousClock {
public:
    Instant now() const override;
    // Throws std::system_error when the kernel refuses a timer.
    std::unique_ptr<Alarm> schedule(Instant deadline, std::function<void()> fire) override;

    // A process-wide instance for callers that have no clock injected.
    static SystemContinuousClock& shared();
};

} // namespace vantro
