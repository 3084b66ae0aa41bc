/*
 * Converts whatever now() returns to UTC, flooring so that instants before 1970 also round to the
 * earlier millisecond.
 */
#include "Support/WallClock.h"

namespace vantro {

QDateTime WallClock::currentDateTime() const
{
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(now().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(sinceEpoch.count(), Qt::UTC);
}

} // namespace vantro
