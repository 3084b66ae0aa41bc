/*
 * Exercises the handle that spawn returns: when its coroutine runs, how a value or exception
 * reaches the waiters, and how cancellation arrives. Many tests park the coroutine on a gate or a
 * fake-clock sleep, look at the handle while it is suspended, then open the gate or cancel and
 * read the outcome through runUntilFinished. Cancelling the task and stopping one waiter's token
 * are separate paths: the first ends the coroutine, the second just that wait.
 */
#include "Support/Task.h"
#include "Support/CancellationError.h"
#include "Support/FakeClock.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>
#include <QThread>

#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::Gate;
using test::runOneTurn;
using test::runUntilFinished;

class TaskTest : public ::testing::Test {
protected:
    FakeMonotonicClock clock;
    Gate gate;
};

TEST_F(TaskTest, StartsAtOnceAndRunsToTheFirstSuspension)
{
    std::vector<std::string> steps;
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<int> {
        steps.push_back("started");
        co_await gate.wait(token);
        steps.push_back("resumed");
        co_return 7;
    });
    // The body has run up to the gate by the time spawn returns, with no turn of the event loop.
    EXPECT_EQ(steps, std::vector<std::string> { "started" });
    EXPECT_FALSE(task.isFinished());
    gate.open();
    // open() resumes the coroutine inside the call, so the task is finished before the loop turns.
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(runUntilFinished(task), 7);
}

TEST_F(TaskTest, EveryWaiterGetsTheValueBeforeAndAfterTheEnd)
{
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<std::string> {
        co_await gate.wait(token);
        co_return std::string("result");
    });
    std::vector<QCoro::Task<std::string>> early;
    // These waiters queue up while the task is suspended. The value has to serve all three and the
    // later calls, so it cannot be moved out to the first one.
    for (int i = 0; i < 3; ++i)
        early.push_back(task.result());
    gate.open();
    for (auto& waiter : early)
        EXPECT_EQ(runUntilFinished(std::move(waiter)), "result");
    EXPECT_EQ(runUntilFinished(task.result()), "result");
    const Task<std::string> copy = task;
    EXPECT_EQ(runUntilFinished(copy.result()), "result");
}

TEST_F(TaskTest, EveryWaiterGetsTheException)
{
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<> {
        co_await gate.wait(token);
        throw std::runtime_error("broken");
    });
    auto first = task.result();
    auto second = task.result();
    gate.open();
    // One throw reaches two waiters that were already suspended and a third that asks after the
    // end.
    EXPECT_THROW(runUntilFinished(std::move(first)), std::runtime_error);
    EXPECT_THROW(runUntilFinished(std::move(second)), std::runtime_error);
    EXPECT_THROW(runUntilFinished(task), std::runtime_error);
}

TEST_F(TaskTest, CancelledSleepEndsWithinOneLoopTurnAndItsTimerNeverFires)
{
    bool wokeUp = false;
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<> {
        co_await sleepFor(10s, token, clock);
        wokeUp = true;
    });
    // spawn has already run the coroutine into sleepFor, so there is a scheduled alarm to cancel.
    ASSERT_EQ(clock.pendingAlarmCount(), 1u);

    task.cancel();
    EXPECT_FALSE(task.isFinished()) << "a stop request never resumes a coroutine inside cancel()";
    runOneTurn();
    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW(runUntilFinished(task), CancellationError);
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);

    // Goes past the 10 s deadline, where a leftover alarm would be due.
    clock.advance(20s);
    EXPECT_FALSE(wokeUp);
}

TEST_F(TaskTest, CancellingAWaiterEndsOnlyThatWait)
{
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<int> {
        co_await gate.wait(token);
        co_return 3;
    });
    std::stop_source waiterStop;
    auto cancelledWait = task.result(waiterStop.get_token());
    auto otherWait = task.result();

    // Stops the waiter's own token; the task's stop state is untouched, which the checks below
    // confirm.
    waiterStop.request_stop();
    EXPECT_THROW(runUntilFinished(std::move(cancelledWait)), CancellationError);
    EXPECT_FALSE(task.isFinished());
    EXPECT_FALSE(task.isCancellationRequested());

    gate.open();
    EXPECT_EQ(runUntilFinished(std::move(otherWait)), 3);
}

TEST_F(TaskTest, AWaiterWhoseTokenStoppedBeforeItWaitsIsRefused)
{
    auto task = spawn([](std::stop_token) -> QCoro::Task<int> { co_return 1; });
    std::stop_source stopped;
    stopped.request_stop();
    // The value is already there, yet the stopped token wins and the wait throws.
    EXPECT_THROW(runUntilFinished(task.result(stopped.get_token())), CancellationError);
    EXPECT_EQ(runUntilFinished(task), 1);
}

TEST_F(TaskTest, LambdaCapturesOutliveTheCallToSpawn)
{
    auto task = [&] {
        // The lambda object is a temporary here; the coroutine reads its capture much later.
        std::string captured(64, 'x');
        // `captured` must be copied, since the local string dies when the outer lambda returns. A
        // coroutine reads captures through its lambda object and does not copy them into its
        // frame, so spawn has to keep that object alive until the end.
        return spawn([captured, this](std::stop_token token) -> QCoro::Task<std::size_t> {
            co_await gate.wait(token);
            co_return captured.size();
        });
    }();
    gate.open();
    EXPECT_EQ(runUntilFinished(task), 64u);
}

TEST_F(TaskTest, CancelAfterTheEndChangesNothing)
{
    auto task = spawn([](std::stop_token) -> QCoro::Task<int> { co_return 5; });
    ASSERT_TRUE(task.isFinished());
    task.cancel();
    EXPECT_EQ(runUntilFinished(task), 5);
}

TEST_F(TaskTest, CancelFromAnotherThreadIsDeliveredOnTheMainThread)
{
    Qt::HANDLE resumedOn = nullptr;
    auto task = spawn([&](std::stop_token token) -> QCoro::Task<> {
        try {
            co_await gate.wait(token);
        } catch (const CancellationError&) {
            resumedOn = QThread::currentThreadId();
            // Rethrown so that the task still ends as cancelled; swallowing it would make the task
            // succeed.
            throw;
        }
    });
    // The thread gets its own copy of the handle. Joining before the loop runs means the request
    // is complete when this thread starts to deliver it.
    std::thread canceller([task] { task.cancel(); });
    canceller.join();
    EXPECT_THROW(runUntilFinished(task), CancellationError);
    EXPECT_EQ(resumedOn, QThread::currentThreadId());
}

TEST(TaskHandleTest, EmptyHandleIsInvalidAndRefusesToBeAwaited)
{
    const Task<int> empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.isFinished());
    // Has no effect and does not throw, unlike the wait below.
    empty.cancel();
    EXPECT_THROW(runUntilFinished(empty.result()), std::logic_error);
}

} // namespace
} // namespace vantro
