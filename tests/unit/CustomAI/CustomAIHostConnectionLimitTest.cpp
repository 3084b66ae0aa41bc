// The per-host request limit: waiting in arrival order, hosts counted apart, and a waiter
// that is cancelled never keeps or loses a slot.
#include "CustomAI/CustomAIHostConnectionLimit.h"
#include "Support/CancellationError.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantro {
namespace {

using test::runUntilFinished;
using Slot = CustomAIHostConnectionLimit::Slot;

TEST(CustomAIHostConnectionLimitTest, SlotsAreHandedOnInArrivalOrderPerHost)
{
    CustomAIHostConnectionLimit limit(2);
    auto first = runUntilFinished(limit.acquire("a", {}));
    auto second = runUntilFinished(limit.acquire("a", {}));
    auto otherHost = runUntilFinished(limit.acquire("b", {}));
    EXPECT_EQ(limit.inUse("a"), 2);
    EXPECT_EQ(limit.inUse("b"), 1);

    auto third = limit.acquire("a", {});
    auto fourth = limit.acquire("a", {});
    test::drain();
    EXPECT_FALSE(third.isReady());
    {
        const Slot released = std::move(first);
    }
    std::optional<Slot> thirdSlot(runUntilFinished(std::move(third)));
    EXPECT_FALSE(fourth.isReady());
    EXPECT_EQ(limit.inUse("a"), 2);
    thirdSlot.reset();
    const Slot fourthSlot = runUntilFinished(std::move(fourth));
    EXPECT_EQ(limit.inUse("a"), 2);
}

TEST(CustomAIHostConnectionLimitTest, CancelledWaiterNeitherKeepsNorLosesASlot)
{
    CustomAIHostConnectionLimit limit(1);
    std::optional<Slot> held(runUntilFinished(limit.acquire("a", {})));

    // Cancelled while waiting: it leaves the queue.
    std::stop_source stop;
    auto cancelled = limit.acquire("a", stop.get_token());
    test::drain();
    stop.request_stop();
    EXPECT_THROW(runUntilFinished(std::move(cancelled)), CancellationError);

    // Cancelled just as the slot was handed to it: the slot goes on to the next waiter.
    std::stop_source late;
    auto handedOver = limit.acquire("a", late.get_token());
    auto next = limit.acquire("a", {});
    test::drain();
    late.request_stop(); // its wait ends at the next turn of the loop...
    held.reset(); // ...but the slot is handed to it before that
    EXPECT_THROW(runUntilFinished(std::move(handedOver)), CancellationError);
    const Slot nextSlot = runUntilFinished(std::move(next));
    EXPECT_EQ(limit.inUse("a"), 1);
}

} // namespace
} // namespace vantro
