/*
 * Polls a condition on the desktop's thread while the calling thread keeps turning its own event
 * loop. Each look goes through askDesktop() with the time that remains, followed by a short pause,
 * until the condition holds or the bound runs out.
 */
#include "support/DesktopThread.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace vantro::test {

namespace {

// Between two looks: long enough not to keep the desktop's thread busy with them.
constexpr std::chrono::milliseconds lookInterval { 10 };

} // namespace

bool runUntilOnDesktop(AccessibilityDesktop& desktop, const std::function<bool()>& condition,
    std::chrono::milliseconds bound, std::source_location location)
{
    const QDeadlineTimer deadline(bound, Qt::PreciseTimer);
    for (;;) {
        // Never below 1 ms, so a look begun right at the deadline still has a bound to wait with.
        const auto left = std::max(std::chrono::milliseconds(1),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        if (askDesktop(desktop, condition, left, location))
            return true;
        if (deadline.hasExpired()) {
            ADD_FAILURE_AT(location.file_name(), static_cast<int>(location.line()))
                << "condition not reached within " << bound.count() << " ms";
            return false;
        }
        // The pause turns the event loop instead of sleeping, so a desktop living on this thread
        // keeps working.
        const QDeadlineTimer next(lookInterval, Qt::PreciseTimer);
        runUntil([&] { return next.hasExpired(); }, bound, location);
    }
}

} // namespace vantro::test
