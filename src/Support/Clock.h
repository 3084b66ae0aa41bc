#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vantro {

// A clock that measures elapsed time and wakes sleepers (see Support/Sleep.h). Its readings
// count from an arbitrary origin; only differences and comparisons between readings of the
// same clock mean anything. MonotonicClock and ContinuousClock are the two kinds the program
// asks for by type; WallClock (dates) is separate and cannot be slept on.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using Instant = std::chrono::time_point<Clock, Duration>;

    // Disarms its alarm when destroyed.
    class Alarm {
    public:
        virtual ~Alarm() = default;
    };

    virtual ~Clock() = default;

    // Current reading. Safe from any thread.
    virtual Instant now() const = 0;

    // Calls `fire` once, on the main thread, when the clock reaches `deadline` (never before),
    // unless the returned alarm is destroyed first. `fire` may destroy the alarm. A deadline
    // already reached fires as soon as possible (a fake clock: at its next advance()).
    // Main thread only. The clock must outlive the call of `fire`; an alarm may outlive the
    // clock and is then inert.
    [[nodiscard]] virtual std::unique_ptr<Alarm> schedule(Instant deadline, std::function<void()> fire) = 0;
};

} // namespace vantro
