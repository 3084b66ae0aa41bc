/*
 * Checks the real clocks against the operating system and the fake wall clock against fixed dates.
 * The two sleep tests run once per clock type, through a fixture whose wrapper forwards to the
 * shared clock and counts the alarms that fire, so a cancelled timer can be told from one that
 * ran. The reading tests need no wrapper: they take one reading between two system readings and
 * require the three to be in order. The sleep tests spend real time.
 */
#include "Support/CancellationError.h"
#include "Support/FakeWallClock.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"
#include "Support/SystemContinuousClock.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/SystemWallClock.h"

#include "support/EventLoop.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <time.h>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::runOneTurn;
using test::runUntilFinished;

// Wraps a real clock and counts the alarms that fire.
class CountingClock final : public Clock {
public:
    explicit CountingClock(Clock& inner)
        : m_inner(inner)
    {
    }

    Instant now() const override { return m_inner.now(); }

    std::unique_ptr<Alarm> schedule(Instant deadline, std::function<void()> fire) override
    {
        // The callback keeps `this`, so the wrapper must outlive the alarms it hands out. The
        // count rises before `fire` runs, so code resumed by `fire` already sees it.
        return m_inner.schedule(deadline, [this, fire = std::move(fire)] {
            ++fired;
            fire();
        });
    }

    int fired = 0;

private:
    Clock& m_inner;
};

template <typename SystemClock>
class SystemClockSleepTest : public ::testing::Test {
protected:
    // The count starts at zero for each test, while the clock underneath is the shared one.
    CountingClock clock { SystemClock::shared() };
};

using SystemClockTypes = ::testing::Types<SystemMonotonicClock, SystemContinuousClock>;
TYPED_TEST_SUITE(SystemClockSleepTest, SystemClockTypes);

TYPED_TEST(SystemClockSleepTest, ASleepOfFiftyMillisecondsCompletesAndNeverEarly)
{
    // The base class depends on the type parameter, so the member has to be reached through
    // `this`.
    auto& clock = this->clock;
    const auto start = clock.now();
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<Clock::Duration> {
        co_await sleepFor(50ms, token, clock);
        co_return clock.now() - start;
    });
    const auto slept = runUntilFinished(task, 2s);
    EXPECT_GE(slept, 50ms);
    EXPECT_EQ(clock.fired, 1);
}

TYPED_TEST(SystemClockSleepTest, ACancelledSleepEndsWithinOneTurnAndItsTimerNeverFires)
{
    auto& clock = this->clock;
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<> { co_await sleepFor(30ms, token, clock); });
    task.cancel();
    runOneTurn();
    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW(runUntilFinished(task), CancellationError);
    // Runs well past the 30 ms deadline, so a timer that survived the cancellation would have
    // fired by now.
    test::runFor(80ms);
    EXPECT_EQ(clock.fired, 0);
}

TEST(SystemContinuousClockTest, ReadsBootTime)
{
    const auto raw = [] {
        timespec now {};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return Clock::Instant(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    };
    const auto before = raw();
    const auto reading = SystemContinuousClock::shared().now();
    const auto after = raw();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
}

TEST(SystemWallClockTest, AgreesWithTheSystemDate)
{
    const auto before = QDateTime::currentDateTimeUtc();
    const auto reading = SystemWallClock::shared().currentDateTime();
    const auto after = QDateTime::currentDateTimeUtc();
    // QDateTime compares instants whatever their time spec, so the comparisons below would not
    // notice a local time.
    EXPECT_EQ(reading.timeSpec(), Qt::UTC);
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
}

TEST(FakeWallClockTest, MovesOnlyWhenToldAndMayGoBack)
{
    FakeWallClock clock;
    EXPECT_EQ(clock.currentDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    clock.advance(90min + 1500ms);
    EXPECT_EQ(clock.currentDateTime(), QDateTime(QDate(2024, 1, 1), QTime(1, 30, 1, 500), Qt::UTC));
    // Two hours back from 01:30:01.500 crosses midnight and the year: 23:30:01.500 on 31 December
    // 2023.
    clock.advance(-2h);
    EXPECT_EQ(clock.currentDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 30, 1, 500), Qt::UTC));
    clock.set(FakeWallClock::TimePoint(std::chrono::sys_days(std::chrono::year(2030) / 6 / 15)));
    EXPECT_EQ(clock.currentDateTime(), QDateTime(QDate(2030, 6, 15), QTime(0, 0), Qt::UTC));
}

} // namespace
} // namespace vantro
