/*
 * Checks sleepFor and sleepUntil on clocks that move only when a test advances them, and the
 * alarms those clocks keep. Sleepers are spawned as tasks and suspend on an alarm; advance then
 * fires the due alarms and resumes the sleepers before it returns, so the tests can look at the
 * results without running the event loop. Cancellation differs: a stop request is queued and takes
 * a loop turn to arrive, which is why those tests run the loop.
 */
#include "Support/CancellationError.h"
#include "Support/FakeClock.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::runOneTurn;
using test::runUntilFinished;

// Both fake clocks share one implementation; each is checked through its own interface.
template <typename FakeClockType>
class FakeClockSleepTest : public ::testing::Test {
protected:
    // The time is the clock's reading at the moment the sleeper resumed, so comparing whole lists
    // checks both the order and the times.
    struct Wake {
        std::string sleeper;
        Clock::Duration at;
        bool operator==(const Wake&) const = default;
    };

    Task<> sleeper(std::string name, Clock::Duration duration)
    {
        return spawn([this, name, duration](std::stop_token token) -> QCoro::Task<> {
            co_await sleepFor(duration, token, clock);
            // Reached only when the sleep ends normally; a cancelled sleep throws above and leaves
            // no entry.
            wakes.push_back({ name, clock.now().time_since_epoch() });
        });
    }

    FakeClockType clock;
    std::vector<Wake> wakes;
};

using FakeClockTypes = ::testing::Types<FakeMonotonicClock, FakeContinuousClock>;
// Each TYPED_TEST below runs once per clock type. The fixture is a dependent base there, so its
// members must be reached through this->.
TYPED_TEST_SUITE(FakeClockSleepTest, FakeClockTypes);

TYPED_TEST(FakeClockSleepTest, AdvanceWakesDueSleepersInDeadlineOrderAtTheirOwnDeadlines)
{
    using Wake = typename TestFixture::Wake;
    const auto a = this->sleeper("a", 30s);
    const auto b = this->sleeper("b", 10s);
    const auto c = this->sleeper("c", 20s);
    const auto d = this->sleeper("d", 10s);
    // All four alarms exist before any loop turn, so a spawned sleeper runs up to its first
    // suspension at once.
    EXPECT_EQ(this->clock.pendingAlarmCount(), 4u);
    EXPECT_EQ(this->clock.nextDeadline(), Clock::Instant(10s));

    this->clock.advance(9s);
    EXPECT_TRUE(this->wakes.empty());

    this->clock.advance(6s); // now 15 s: both 10-second sleepers, in the order they slept
    EXPECT_EQ(this->wakes, (std::vector<Wake> { { "b", 10s }, { "d", 10s } }));
    EXPECT_TRUE(b.isFinished());
    EXPECT_FALSE(c.isFinished());

    // One jump covers both remaining deadlines, yet the wakes are recorded at 20 s and 30 s and
    // not at the final 1 h 15 s: the clock stops at each deadline while it fires.
    this->clock.advance(1h);
    EXPECT_EQ(this->wakes, (std::vector<Wake> { { "b", 10s }, { "d", 10s }, { "c", 20s }, { "a", 30s } }));
    EXPECT_EQ(this->clock.now(), Clock::Instant(15s + 1h));
    EXPECT_EQ(this->clock.pendingAlarmCount(), 0u);
    EXPECT_TRUE(a.isFinished() && c.isFinished() && d.isFinished());
}

TYPED_TEST(FakeClockSleepTest, ASleeperThatSleepsAgainWithinTheSpanWakesEachTime)
{
    auto& clock = this->clock;
    std::vector<Clock::Duration> ticks;
    auto ticker = spawn([&](std::stop_token token) -> QCoro::Task<> {
        for (;;) {
            co_await sleepFor(1s, token, clock);
            ticks.push_back(clock.now().time_since_epoch());
        }
    });
    // The alarms for 2 s and 3 s are set only while the advance is under way. Each new sleep
    // counts from the deadline just reached, so 3.5 s holds three ticks and the alarm for 4 s is
    // left pending.
    clock.advance(3500ms);
    EXPECT_EQ(ticks, (std::vector<Clock::Duration> { 1s, 2s, 3s }));
    // The loop in the ticker has no exit of its own; cancellation ends it and must take the
    // pending alarm with it.
    ticker.cancel();
    EXPECT_THROW(runUntilFinished(ticker), CancellationError);
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TYPED_TEST(FakeClockSleepTest, NothingWakesWithoutAnAdvanceHoweverLongTheLoopRuns)
{
    const auto task = this->sleeper("a", 1ms);
    // Lets 20 ms of real time pass, far more than the 1 ms sleep, to show that real time has no
    // effect on the fake clock.
    test::runFor(20ms);
    EXPECT_FALSE(task.isFinished());
    this->clock.advance(1ms);
    EXPECT_TRUE(task.isFinished());
}

TYPED_TEST(FakeClockSleepTest, ACancelledSleepEndsWithinOneTurnAndItsAlarmIsGone)
{
    auto task = this->sleeper("a", 5s);
    task.cancel();
    runOneTurn();
    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW(runUntilFinished(task), CancellationError);
    EXPECT_EQ(this->clock.pendingAlarmCount(), 0u);
    this->clock.advance(10s);
    EXPECT_TRUE(this->wakes.empty());
}

TYPED_TEST(FakeClockSleepTest, CancellationWinsOverAnAlarmThatFiresBeforeTheStopIsDelivered)
{
    auto task = this->sleeper("a", 5s);
    // No loop turn may come between this and the advance, or the stop would arrive first and the
    // race would not be tested.
    task.cancel();
    this->clock.advance(5s); // the alarm fires before the queued stop is delivered
    EXPECT_THROW(runUntilFinished(task), CancellationError);
    EXPECT_TRUE(this->wakes.empty());
}

TYPED_TEST(FakeClockSleepTest, SleepsThatAreAlreadyOverDoNotSuspend)
{
    auto& clock = this->clock;
    // Moves the clock to 60 s so that there is a past instant, 59 s, to sleep until.
    clock.advance(1min);
    const auto past = clock.now() - 1s;
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<int> {
        co_await sleepFor(0s, token, clock);
        co_await sleepFor(-5s, token, clock);
        co_await sleepUntil(past, token, clock);
        co_return 1;
    });
    // The task has finished without an advance or a loop turn, so zero, negative and past sleeps
    // all went straight through.
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(runUntilFinished(task), 1);
}

TYPED_TEST(FakeClockSleepTest, ASleepWithAStoppedTokenThrowsAtOnce)
{
    std::stop_source stopped;
    stopped.request_stop();
    auto sleep = sleepFor(1s, stopped.get_token(), this->clock);
    // The error is already stored in the finished task and appears when the task is awaited; no
    // alarm was ever scheduled.
    EXPECT_TRUE(sleep.isReady());
    EXPECT_THROW(runUntilFinished(std::move(sleep)), CancellationError);
    EXPECT_EQ(this->clock.pendingAlarmCount(), 0u);
}

TYPED_TEST(FakeClockSleepTest, SleepUntilWakesAtTheDeadline)
{
    auto& clock = this->clock;
    const auto deadline = clock.now() + 90s;
    // The empty token can never be stopped. The deadline counts as reached at exactly 90 s, not at
    // 89 s.
    auto sleep = sleepUntil(deadline, {}, clock);
    clock.advance(89s);
    EXPECT_FALSE(sleep.isReady());
    clock.advance(1s);
    EXPECT_TRUE(sleep.isReady());
}

TEST(FakeClockTest, StartsWhereAskedAndFiresAlarmsAlreadyDueAtTheNextAdvance)
{
    FakeContinuousClock clock(Clock::Instant(1h));
    EXPECT_EQ(clock.now(), Clock::Instant(1h));
    int fired = 0;
    // Due 59 minutes before the clock's current time. The handle is kept because destroying it
    // would withdraw the alarm.
    auto alarm = clock.schedule(Clock::Instant(1min), [&] { ++fired; });
    EXPECT_EQ(fired, 0) << "scheduling never fires inline";
    // Even an advance by nothing fires what is overdue.
    clock.advance(0s);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.now(), Clock::Instant(1h)) << "an overdue alarm does not move the clock back";
}

TEST(FakeClockTest, ADestroyedAlarmNeverFiresAndMayOutliveItsClock)
{
    int fired = 0;
    // Declared outside the block so that this alarm outlives the clock that made it.
    std::unique_ptr<Clock::Alarm> survivor;
    {
        FakeMonotonicClock clock;
        auto alarm = clock.schedule(Clock::Instant(1s), [&] { ++fired; });
        survivor = clock.schedule(Clock::Instant(2s), [&] { ++fired; });
        // Dropping the handle withdraws the alarm at once, leaving one of the two pending.
        alarm.reset();
        EXPECT_EQ(clock.pendingAlarmCount(), 1u);
    }
    // The clock is already gone, so destroying the alarm must not depend on it.
    survivor.reset();
    EXPECT_EQ(fired, 0);
}

} // namespace
} // namespace vantro
