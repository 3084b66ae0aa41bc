/*
 * Checks how callers that join one SharedTask share a single run of its coroutine work, and how
 * results, failures and cancellation reach them. Tests join while the gate is shut, so the run is
 * held in progress, then open the gate and drive the event loop until the joiners finish. The
 * counter tells how many runs began, and the returned number tells which run a joiner was served
 * by. Cancelling one joiner through its token is kept apart from cancelling the shared run itself.
 */
#include "Support/CancellationError.h"
#include "Support/SharedTask.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vantro {
namespace {

using test::Gate;
using test::runOneTurn;
using test::runUntilFinished;

// Counts how often the shared work starts, and holds each run at a gate until the test opens it.
class SharedTaskTest : public ::testing::Test {
protected:
    SharedTask<int>::Work work()
    {
        return [this](std::stop_token token) -> QCoro::Task<int> {
            // The number is copied into a local before the wait, so the result belongs to this run
            // even if another starts meanwhile: the first run returns 101, the second 102.
            const int run = ++starts;
            co_await gate.wait(token);
            co_return 100 + run;
        };
    }

    Gate gate;
    int starts = 0;
    // Declared last and so destroyed first, while the gate and the counter that its work refers to
    // still exist. The pointer lets a test destroy it early.
    std::unique_ptr<SharedTask<int>> shared = std::make_unique<SharedTask<int>>();
};

TEST_F(SharedTaskTest, ThreeJoinersShareOneRun)
{
    auto first = shared->join(work());
    auto second = shared->join(work());
    auto third = shared->join(work());
    // No loop turn has passed yet, so the first join starts the work itself and the later ones do
    // not call theirs.
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(shared->isRunning());

    gate.open();
    EXPECT_EQ(runUntilFinished(std::move(first)), 101);
    EXPECT_EQ(runUntilFinished(std::move(second)), 101);
    EXPECT_EQ(runUntilFinished(std::move(third)), 101);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(shared->isRunning());
}

TEST_F(SharedTaskTest, ACancelledJoinerLeavesAloneAndTheOthersGetTheResult)
{
    std::stop_source leaving;
    auto first = shared->join(work());
    auto second = shared->join(work(), leaving.get_token());
    auto third = shared->join(work());

    // The token belongs to the second joiner alone; stopping it must not reach the run or the
    // others.
    leaving.request_stop();
    runOneTurn();
    ASSERT_TRUE(second.isReady()) << "the cancelled joiner ends within one loop turn";
    EXPECT_THROW(runUntilFinished(std::move(second)), CancellationError);
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(third.isReady());
    EXPECT_TRUE(shared->isRunning());

    gate.open();
    EXPECT_EQ(runUntilFinished(std::move(first)), 101);
    EXPECT_EQ(runUntilFinished(std::move(third)), 101);
    EXPECT_EQ(starts, 1);
}

TEST_F(SharedTaskTest, WorkThatEveryJoinerLeftStillRunsToItsEnd)
{
    std::stop_source leaving;
    auto only = shared->join(work(), leaving.get_token());
    leaving.request_stop();
    EXPECT_THROW(runUntilFinished(std::move(only)), CancellationError);
    // Losing its only joiner does not stop the run, which still waits at the gate.
    EXPECT_TRUE(shared->isRunning());

    // A newcomer joins the same run rather than starting another.
    auto late = shared->join(work());
    gate.open();
    EXPECT_EQ(runUntilFinished(std::move(late)), 101);
    EXPECT_EQ(starts, 1);
}

TEST_F(SharedTaskTest, ExplicitCancelEndsEveryJoinerAndTheNextJoinStartsAfresh)
{
    auto first = shared->join(work());
    auto second = shared->join(work());
    shared->cancel();
    // The task counts as idle straight after cancel, before the joiners have been resumed with
    // their error.
    EXPECT_FALSE(shared->isRunning());
    EXPECT_THROW(runUntilFinished(std::move(first)), CancellationError);
    EXPECT_THROW(runUntilFinished(std::move(second)), CancellationError);

    auto again = shared->join(work());
    EXPECT_EQ(starts, 2);
    gate.open();
    // 102 shows that the new joiner was served by the second run and not by the cancelled one.
    EXPECT_EQ(runUntilFinished(std::move(again)), 102);
}

TEST_F(SharedTaskTest, AFinishedRunIsNotReused)
{
    // The gate stays open, so both runs pass it. The second join comes after the first has
    // finished and therefore starts run 2.
    gate.open();
    EXPECT_EQ(runUntilFinished(shared->join(work())), 101);
    EXPECT_EQ(runUntilFinished(shared->join(work())), 102);
    EXPECT_EQ(starts, 2);
}

TEST_F(SharedTaskTest, EveryJoinerGetsTheFailure)
{
    auto failing = [this](std::stop_token token) -> QCoro::Task<int> {
        ++starts;
        co_await gate.wait(token);
        throw std::runtime_error("service unavailable");
    };
    auto first = shared->join(failing);
    auto second = shared->join(failing);
    gate.open();
    // The single failure has to be delivered to each joiner separately, without a second attempt
    // at the work.
    EXPECT_THROW(runUntilFinished(std::move(first)), std::runtime_error);
    EXPECT_THROW(runUntilFinished(std::move(second)), std::runtime_error);
    EXPECT_EQ(starts, 1);
}

TEST_F(SharedTaskTest, DestroyingTheSharedTaskCancelsItsRun)
{
    auto joiner = shared->join(work());
    shared.reset();
    // A joiner that outlives the shared task ends with an error instead of waiting forever, and
    // the count of 0 shows that the work has left the gate too.
    EXPECT_THROW(runUntilFinished(std::move(joiner)), CancellationError);
    EXPECT_EQ(gate.waitingCount(), 0u);
}

TEST(SharedVoidTaskTest, VoidWorkIsSharedToo)
{
    Gate gate;
    int starts = 0;
    SharedTask<> shared;
    auto work = [&](std::stop_token token) -> QCoro::Task<> {
        ++starts;
        co_await gate.wait(token);
    };
    auto first = shared.join(work);
    auto second = shared.join(work);
    gate.open();
    runUntilFinished(std::move(first));
    runUntilFinished(std::move(second));
    // With no value to compare, the evidence is that both joiners finish without throwing and that
    // one run started.
    EXPECT_EQ(starts, 1);
}

} // namespace
} // namespace vantro
