// The loop helpers and the Gate of tests/support, which every other suite relies on.
#include "Support/CancellationError.h"
#include "Support/Spawn.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::Gate;
using test::runOneTurn;
using test::runUntil;
using test::runUntilFinished;

// Records which of several waiters got through, in order.
class GateTest : public ::testing::Test {
protected:
    // The coroutine ignores the stop token that spawn gives it and waits on `token`, so a test
    // stops a waiter through its own stop_source. The default token has no stop state and can
    // never be stopped. Because spawn starts at once, the waiter is already queued, or already
    // through an open gate, when this returns.
    Task<> waiter(int id, std::stop_token token = {})
    {
        return spawn([this, id, token](std::stop_token) -> QCoro::Task<> {
            co_await gate.wait(token);
            // Reached after a normal release; a cancelled wait throws past it, so its id is not
            // recorded.
            passed.push_back(id);
        });
    }

    Gate gate;
    std::vector<int> passed;
};

TEST_F(GateTest, HoldsWaitersUntilOpenedThenLetsEveryoneThrough)
{
    auto first = waiter(1);
    auto second = waiter(2);
    EXPECT_EQ(gate.waitingCount(), 2u);
    // Lets the loop run, so that a release by way of a posted event would show up too.
    test::runFor(10ms);
    EXPECT_TRUE(passed.empty());

    gate.open();
    EXPECT_EQ(passed, (std::vector<int> { 1, 2 })) << "released waiters run inside open()";
    EXPECT_EQ(gate.waitingCount(), 0u);
    // The gate stays open, so a late waiter passes before this call returns.
    auto later = waiter(3);
    EXPECT_EQ(passed, (std::vector<int> { 1, 2, 3 }));
}

TEST_F(GateTest, ReleaseOneLetsTheEarliestThroughAndStaysClosed)
{
    auto first = waiter(1);
    auto second = waiter(2);
    EXPECT_TRUE(gate.releaseOne());
    EXPECT_EQ(passed, std::vector<int> { 1 });
    EXPECT_FALSE(gate.isOpen());
    EXPECT_TRUE(gate.releaseOne());
    // Both waiters are through by now, so a third release finds nobody and answers false.
    EXPECT_FALSE(gate.releaseOne());
    EXPECT_EQ(passed, (std::vector<int> { 1, 2 }));
}

TEST_F(GateTest, CloseHoldsLaterWaitersAgain)
{
    // Opening with nobody waiting leaves no credit behind: after close() the next waiter is held.
    gate.open();
    gate.close();
    auto held = waiter(1);
    EXPECT_EQ(gate.waitingCount(), 1u);
    gate.open();
    EXPECT_EQ(passed, std::vector<int> { 1 });
}

TEST_F(GateTest, AStoppedTokenEndsOnlyThatWaiterWithinOneTurn)
{
    std::stop_source stop;
    auto cancelled = waiter(1, stop.get_token());
    auto other = waiter(2);
    stop.request_stop();
    runOneTurn();
    ASSERT_TRUE(cancelled.isFinished());
    EXPECT_THROW(runUntilFinished(cancelled), CancellationError);
    // The cancelled waiter has left the queue, taking the count from 2 to 1 before the gate opens.
    EXPECT_EQ(gate.waitingCount(), 1u);
    gate.open();
    EXPECT_EQ(passed, std::vector<int> { 2 });
}

TEST(GateLifetimeTest, DestroyingTheGateEndsItsWaitersWithCancellation)
{
    auto gate = std::make_unique<Gate>();
    // The reference to `gate` is read before spawn returns, as the coroutine runs straight to its
    // first suspension. The reset below therefore does not leave it reading an empty pointer.
    auto held = spawn([&gate](std::stop_token token) -> QCoro::Task<> { co_await gate->wait(token); });
    gate.reset();
    EXPECT_THROW(runUntilFinished(held), CancellationError);
}

// Runs `body` with failures captured instead of reported, and answers what failed.
template <typename Body> std::vector<std::string> capturedFailures(Body body)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The reporter lasts until the end of this block: failures raised in `body` land in
        // `results`, later ones are reported as usual. Failures on other threads are not captured.
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

TEST(EventLoopTest, RunUntilStopsAsSoonAsTheConditionHolds)
{
    bool reached = false;
    QTimer::singleShot(5ms, [&] { reached = true; });
    EXPECT_TRUE(runUntil([&] { return reached; }, 2s));
}

TEST(EventLoopTest, RunUntilFailsTheTestWhenTheBoundPasses)
{
    // Starts as true so that the false checked below must come from runUntil.
    bool result = true;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto failures = capturedFailures([&] { result = runUntil([] { return false; }, 50ms); });
    EXPECT_FALSE(result);
    // The wait has to last the whole bound and not give up early.
    EXPECT_GE(elapsed.elapsed(), 50);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], ::testing::HasSubstr("within 50 ms"));
}

TEST(EventLoopTest, RunUntilFinishedThrowsTimedOutForATaskThatNeverEnds)
{
    Gate gate;
    auto stuck = spawn([&gate](std::stop_token token) -> QCoro::Task<> { co_await gate.wait(token); });
    bool timedOut = false;
    // On a timeout runUntilFinished both records a failure and throws. The exception is caught
    // inside the body so that it does not escape the capture, and the recorded failure is counted
    // afterwards.
    const auto failures = capturedFailures([&] {
        try {
            runUntilFinished(stuck, 30ms);
        } catch (const test::TimedOut&) {
            timedOut = true;
        }
    });
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(failures.size(), 1u);
    // Lets the stuck coroutine finish while `gate` still exists.
    gate.open();
}

TEST(EventLoopTest, RunOneTurnDeliversWhatWasPostedBeforeIt)
{
    std::vector<int> order;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            order.push_back(1);
            // Posted while the first turn is running, so it must wait for the second: the order is
            // 1 after one turn and 1, 2 after two.
            QMetaObject::invokeMethod(
                qApp, [&] { order.push_back(2); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    runOneTurn();
    EXPECT_EQ(order, std::vector<int> { 1 });
    runOneTurn();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

} // namespace
} // namespace vantro
