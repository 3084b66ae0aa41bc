#pragma once

#include "Support/WallClock.h"

#include <atomic>
#include <chrono>

namespace vantro {

// A wall clock that stands still until a test moves it, forwards or backwards.
class FakeWallClock final : public WallClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Starts at `start` (by default 2024-01-01T00:00:00Z).
    explicit FakeWallClock(TimePoint start = defaultStart());

    TimePoint now() const override;

    void set(TimePoint time);
    // Moves the clock by `by`, which may be negative (the user set the clock back).
    void advance(std::chrono::nanoseconds by);

    static TimePoint defaultStart();

private:
    std::atomic<TimePoint::rep> m_now;
};

} // namespace vantro
