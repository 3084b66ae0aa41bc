/*
 * Drives a DeferredQuit on a fake clock and counts its replies. With no handler a request is
 * answered at once. With one, the first request starts the work, and the reply waits until that
 * work ends, throws or reaches the 60 s bound; requests made meanwhile share that reply. The event
 * loop has to be turned between steps for the handler's coroutine to progress.
 */
#include "App/DeferredQuit.h"

#include "Support/FakeClock.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>

namespace vantro {
namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration bound = 60s;

class DeferredQuitTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeMonotonicClock> clock = std::make_shared<FakeMonotonicClock>();
    int replies = 0;
    // Members are built in declaration order, so `clock` has to stand before this initialiser,
    // which passes it on.
    DeferredQuit quit { [this] { ++replies; }, bound, clock };
};

TEST_F(DeferredQuitTest, WithoutAHandlerEveryQuitIsGrantedAtOnce)
{
    quit.requestQuit();
    quit.requestQuit();
    EXPECT_EQ(replies, 2);
    EXPECT_FALSE(quit.isTerminationCompleted());
    EXPECT_EQ(clock->pendingAlarmCount(), 0u);
}

TEST_F(DeferredQuitTest, QuitsWhileTheHandlerRunsShareItsOneReplyAndLaterOnesAreGrantedAtOnce)
{
    int handlerRuns = 0;
    test::Gate gate;
    quit.setTerminationHandler([&]() -> QCoro::Task<> {
        ++handlerRuns;
        co_await gate.wait();
    });

    quit.requestQuit();
    quit.requestQuit();
    test::drain();
    EXPECT_TRUE(quit.isTerminationInFlight());
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(replies, 0);

    gate.open();
    ASSERT_TRUE(test::runUntil([&] { return replies == 1; }));
    EXPECT_TRUE(quit.isTerminationCompleted());
    EXPECT_FALSE(quit.isTerminationInFlight());
    // The bound is disarmed with the work done: passing it answers nothing more.
    EXPECT_EQ(clock->pendingAlarmCount(), 0u);
    clock->advance(bound);
    EXPECT_EQ(replies, 1);

    quit.requestQuit();
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(DeferredQuitTest, AFailingHandlerStillLetsTheQuitProceed)
{
    quit.setTerminationHandler([]() -> QCoro::Task<> {
        // The co_await makes this lambda a coroutine, so the exception is kept in the returned
        // task instead of leaving the call itself.
        co_await std::suspend_never {};
        throw std::runtime_error("termination failed");
    });
    quit.requestQuit();
    ASSERT_TRUE(test::runUntil([&] { return replies == 1; }));
    EXPECT_TRUE(quit.isTerminationCompleted());
}

// Work that waits longer than the bound (a keyring prompt nobody answers) holds the quit for
// exactly the bound, not a moment less; its late end answers nothing more.
TEST_F(DeferredQuitTest, WorkStillRunningAtTheBoundLetsTheQuitProceedThen)
{
    test::Gate gate;
    quit.setTerminationHandler([&]() -> QCoro::Task<> { co_await gate.wait(); });
    quit.requestQuit();
    test::drain();

    clock->advance(bound - 1ns);
    test::drain();
    EXPECT_EQ(replies, 0) << "granted before the work or its bound ended";
    EXPECT_TRUE(quit.isTerminationInFlight());

    clock->advance(1ns);
    // No drain precedes this check: the reply has to come inside advance(), once 60 s - 1 ns plus
    // 1 ns reaches the bound.
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(quit.isTerminationCompleted());

    // Lets the coroutine finish while `gate` still exists, since `quit` is a fixture member and
    // outlives this local.
    gate.open();
    test::drain();
    EXPECT_EQ(replies, 1);
    quit.requestQuit();
    EXPECT_EQ(replies, 2);
}

} // namespace
} // namespace vantro
