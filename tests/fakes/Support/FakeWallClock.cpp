/*
 * Holds the time as an atomic tick count, so reading and moving it from different threads is no
 * data race.
 */
#include "Support/FakeWallClock.h"

namespace vantro {

FakeWallClock::FakeWallClock(TimePoint start)
    : m_now(start.time_since_epoch().count())
{
}

FakeWallClock::TimePoint FakeWallClock::now() const
{
    return TimePoint(TimePoint::duration(m_now.load()));
}

void FakeWallClock::set(TimePoint time)
{
    m_now.store(time.time_since_epoch().count());
}

void FakeWallClock::advance(std::chrono::nanoseconds by)
{
    // Converts to the system clock's own tick; where that is coarser than a nanosecond, the
    // remainder is dropped.
    m_now.fetch_add(std::chrono::duration_cast<TimePoint::duration>(by).count());
}

FakeWallClock::TimePoint FakeWallClock::defaultStart()
{
    using namespace std::chrono;
    return sys_days(year(2024) / January / 1);
}

} // namespace vantro
