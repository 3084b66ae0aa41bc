#include "App/DeferredQuit.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>

namespace vantro {
namespace {

TEST(DeferredQuitTest, WithoutAHandlerEveryQuitIsGrantedAtOnce)
{
    int replies = 0;
    DeferredQuit quit([&] { ++replies; });
    quit.requestQuit();
    quit.requestQuit();
    EXPECT_EQ(replies, 2);
    EXPECT_FALSE(quit.isTerminationCompleted());
}

TEST(DeferredQuitTest, QuitsWhileTheHandlerRunsShareItsOneReplyAndLaterOnesAreGrantedAtOnce)
{
    int replies = 0;
    int handlerRuns = 0;
    test::Gate gate;
    DeferredQuit quit([&] { ++replies; });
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

    quit.requestQuit();
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(handlerRuns, 1);
}

TEST(DeferredQuitTest, AFailingHandlerStillLetsTheQuitProceed)
{
    int replies = 0;
    DeferredQuit quit([&] { ++replies; });
    quit.setTerminationHandler([]() -> QCoro::Task<> {
        co_await std::suspend_never {};
        throw std::runtime_error("termination failed");
    });
    quit.requestQuit();
    ASSERT_TRUE(test::runUntil([&] { return replies == 1; }));
    EXPECT_TRUE(quit.isTerminationCompleted());
}

} // namespace
} // namespace vantro
