/*
 * Reads the system's calendar time, which can jump when the clock is set.
 */
#include "Support/SystemWallClock.h"

namespace vantro {

std::chrono::system_clock::time_point SystemWallClock::now() const
{
    return std::chrono::system_clock::now();
}

SystemWallClock& SystemWallClock::shared()
{
    static SystemWallClock clock;
    return clock;
}

} // namespace vantro
