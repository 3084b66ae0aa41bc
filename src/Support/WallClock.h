#pragma once

#include <QDateTime>

#include <chrono>

namespace vantro {

// The calendar date and time, which the user or the network may set forwards and backwards.
// For dates shown, stored and compared with a server's dates; never for measuring durations
// (use a MonotonicClock or ContinuousClock). Production: SystemWallClock; tests: FakeWallClock.
class WallClock {
public:
    virtual ~WallClock() = default;

    // Safe from any thread.
    virtual std::chrono::system_clock::time_point now() const = 0;

    // now() as a UTC QDateTime with millisecond precision.
    QDateTime currentDateTime() const;
};

} // namespace vantro
