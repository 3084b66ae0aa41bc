#pragma once

#include "Support/MonotonicClock.h"

namespace vantro {

// CLOCK_MONOTONIC; alarms are precise Qt timers, re-armed if Qt's millisecond rounding
// would let them fire early.
class SystemMonotonicClock final : public MonotonicClock {
public:
    Instant now() const override;
    std::unique_ptr<Alarm> schedule(Instant deadline, std::function<void()> fire) override;

    // A process-wide instance for callers that have no clock injected.
    static SystemMonotonicClock& shared();
};

} // namespace vantro
