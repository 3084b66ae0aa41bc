/*
 * Exercises a bounded channel that takes items through offer(), from the main thread or from
 * producer threads, and gives them to a coroutine through next(). Reading happens on the main
 * thread's event loop: takeNext() takes one item, while consume() spawns a task that reads to the
 * end, and runUntilFinished() turns the loop until that task ends and passes on its result or
 * exception. The tests pin down order, capacity, the ways a stream can end, and what becomes of
 * items left behind.
 */
#include "Support/AsyncChannel.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::runOneTurn;
using test::runUntil;
using test::runUntilFinished;

using Channel = AsyncChannel<int>;
using Offer = Channel::OfferResult;

// One next() as a task of its own.
template <typename T>
QCoro::Task<std::optional<T>> takeNext(std::shared_ptr<AsyncChannel<T>> channel, std::stop_token token = {})
{
    // The coroutine's own `channel` parameter keeps the channel alive while next() is suspended.
    co_return co_await channel->next(std::move(token));
}

// Reads the channel to its end; the items land in `received`, the ending is the task's outcome.
Task<> consume(std::shared_ptr<Channel> channel, std::vector<int>& received)
{
    // The channel is shared with the task, but `received` is captured by reference, so the
    // caller's vector must outlive the task.
    return spawn([channel, &received](std::stop_token token) -> QCoro::Task<> {
        // An empty optional is the normal end and leaves the loop. A finishing error or a
        // cancellation is thrown by next() instead and passes straight out of the task. The
        // condition tests the optional and not the number, so an item of 0 does not stop the
        // reading.
        while (const auto item = co_await channel->next(token))
            received.push_back(*item);
    });
}

TEST(AsyncChannelTest, ItemsFromAnotherThreadArriveInOrder)
{
    // 2000 items are 125 times the capacity of 16, so the producer cannot get through them unless
    // the consumer reads at the same time.
    constexpr int count = 2000;
    auto channel = std::make_shared<Channel>(16);
    std::vector<int> received;
    auto consumer = consume(channel, received);

    std::atomic<int> drops = 0;
    std::thread producer([channel, &drops] {
        for (int i = 0; i < count; ++i) {
            // Back-pressure: a dropped item is offered again until the consumer makes room.
            while (channel->offer(i) == Offer::dropped) {
                ++drops;
                // The pause keeps the retry from spinning while the main thread makes room.
                std::this_thread::sleep_for(50us);
            }
        }
        // Called once the last item has been accepted; this is what lets the consumer's loop end.
        channel->finish();
    });
    // The loop must run before the join. The producer retries until there is room, and room
    // appears only when this thread runs the consumer, so joining first would hang.
    runUntilFinished(consumer);
    producer.join();

    // A fatal check, because the loop below indexes `received` up to `count`.
    ASSERT_EQ(received.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(received[i], i);
}

TEST(AsyncChannelTest, TheSeventeenthOfferIsDroppedWhenSixteenWait)
{
    auto channel = std::make_shared<Channel>(16);
    std::vector<Offer> answers;
    std::thread producer([&] {
        for (int i = 0; i < 17; ++i)
            answers.push_back(channel->offer(i));
    });
    // `answers` has no lock; the join is what makes it readable here.
    producer.join();
    // With no reader, offers 0 to 15 fill the sixteen places and the offer of 16 is refused.
    EXPECT_EQ(
        std::vector<Offer>(answers.begin(), answers.end() - 1), std::vector<Offer>(16, Offer::accepted));
    EXPECT_EQ(answers.back(), Offer::dropped);
    EXPECT_EQ(channel->size(), 16u);

    // Taking one item makes room for exactly one more.
    EXPECT_EQ(runUntilFinished(takeNext(channel)), 0);
    // Taking 0 left fifteen items, so 17 fills the sixteenth place and 18 finds none.
    EXPECT_EQ(channel->offer(17), Offer::accepted);
    EXPECT_EQ(channel->offer(18), Offer::dropped);
}

TEST(AsyncChannelTest, AWaitingConsumerHasAlreadyTakenTheFirstItem)
{
    auto channel = std::make_shared<Channel>(2);
    std::vector<int> received;
    auto consumer = consume(channel, received);
    // The consumer waits; nothing runs on the main thread until the loop turns.
    EXPECT_EQ(channel->offer(1), Offer::accepted);
    // Item 1 went to the waiting next() and occupies no place, so 2 and 3 fill the capacity of two
    // and 4 is dropped.
    EXPECT_EQ(channel->offer(2), Offer::accepted);
    EXPECT_EQ(channel->offer(3), Offer::accepted);
    EXPECT_EQ(channel->offer(4), Offer::dropped);
    channel->finish();
    runUntilFinished(consumer);
    EXPECT_EQ(received, (std::vector<int> { 1, 2, 3 }));
}

TEST(AsyncChannelTest, OffersAfterFinishAnswerTerminatedAndAcceptedItemsAreStillDelivered)
{
    auto channel = std::make_shared<Channel>(16);
    EXPECT_EQ(channel->offer(1), Offer::accepted);
    EXPECT_EQ(channel->offer(2), Offer::accepted);
    channel->finish();
    // The first ending stands: this error is not stored, which is why consume() below ends without
    // throwing.
    channel->finish(std::make_exception_ptr(std::runtime_error("ignored: the stream has already ended")));
    EXPECT_EQ(channel->offer(3), Offer::terminated);
    EXPECT_TRUE(channel->isEnded());

    std::vector<int> received;
    EXPECT_NO_THROW(runUntilFinished(consume(channel, received)));
    EXPECT_EQ(received, (std::vector<int> { 1, 2 }));
}

TEST(AsyncChannelTest, TheConsumerGetsTheFinishingErrorAfterTheAcceptedItems)
{
    auto channel = std::make_shared<Channel>(16);
    std::vector<int> received;
    auto consumer = consume(channel, received);
    std::thread producer([channel] {
        channel->offer(1);
        channel->offer(2);
        channel->finish(std::make_exception_ptr(std::runtime_error("device lost")));
    });
    // Joining before the loop runs is fine here: two items fit in sixteen places, so the producer
    // never waits for the consumer. Both items and the error are therefore in place before the
    // consumer resumes.
    producer.join();
    try {
        runUntilFinished(consumer);
        FAIL() << "the finishing error must reach the consumer";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "device lost");
    }
    EXPECT_EQ(received, (std::vector<int> { 1, 2 }));
}

TEST(AsyncChannelTest, AConsumerCancelledWhileWaitingEndsWithinOneTurnAndTerminatesTheStream)
{
    auto channel = std::make_shared<Channel>(16);
    std::vector<int> received;
    auto consumer = consume(channel, received);
    // One turn shows that the consumer stays suspended on an empty channel, so the cancellation
    // below meets a waiting next().
    runOneTurn();
    ASSERT_FALSE(consumer.isFinished());

    consumer.cancel();
    runOneTurn();
    ASSERT_TRUE(consumer.isFinished());
    EXPECT_THROW(runUntilFinished(consumer), CancellationError);
    // Cancelling the reader also ends the stream for producers, who get `terminated` rather than
    // `dropped` and so know not to retry.
    EXPECT_EQ(channel->offer(1), Offer::terminated);
}

TEST(AsyncChannelTest, CancelDestroysWaitingItemsAndRefusesLaterOffers)
{
    // A shared_ptr item makes ownership countable: two owners while the channel holds its copy,
    // one after it lets go.
    auto channel = std::make_shared<AsyncChannel<std::shared_ptr<int>>>(4);
    const auto item = std::make_shared<int>(1);
    ASSERT_EQ(channel->offer(item), AsyncChannel<std::shared_ptr<int>>::OfferResult::accepted);
    EXPECT_EQ(item.use_count(), 2);
    channel->cancel();
    EXPECT_EQ(item.use_count(), 1) << "items nobody will read are released at once";
    EXPECT_EQ(channel->offer(item), AsyncChannel<std::shared_ptr<int>>::OfferResult::terminated);
    // A cancelled channel makes next() throw, whereas a finished one returns an empty optional.
    EXPECT_THROW(runUntilFinished(takeNext(channel)), CancellationError);
}

// Audio must not outlive the channel unzeroed: every item that does not reach the reader
// goes through the discard function, whichever way it is left behind.
TEST(AsyncChannelTest, EveryItemThatNeverReachesTheReaderIsDiscarded)
{
    // `leave` brings a channel of capacity two into one situation; `discarded` lists the items
    // expected from the discard function, in order.
    struct Case {
        const char* name;
        std::function<void(AsyncChannel<QByteArray>&)> leave;
        std::vector<QByteArray> discarded;
    };
    const Case cases[] = {
        { "refused: the channel is full",
            [](auto& channel) {
                channel.offer("a");
                channel.offer("b");
                channel.offer("c");
            },
            { "c", "a", "b" } }, // "c" at once; the two waiting ones when the channel goes
        { "refused: the stream has finished",
            [](auto& channel) {
                channel.finish();
                channel.offer("a");
            },
            { "a" } },
        { "cancelled with items waiting",
            [](auto& channel) {
                channel.offer("a");
                channel.offer("b");
                channel.cancel();
            },
            { "a", "b" } },
        { "destroyed with items waiting", [](auto& channel) { channel.offer("a"); }, { "a" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> discarded;
        {
            // The channel's destructor may still call the discard function, so `discarded` is
            // declared outside this block, and the comparison waits until the block has closed.
            AsyncChannel<QByteArray> channel(2, [&](QByteArray& item) { discarded.push_back(item); });
            c.leave(channel);
        }
        EXPECT_EQ(discarded, c.discarded);
    }
}

TEST(AsyncChannelTest, ByDefaultADiscardedByteArrayIsZeroedAndEmptied)
{
    QByteArray frame("speech");
    discardChannelItem(frame);
    EXPECT_TRUE(frame.isEmpty());

    // Storage another owner still reads is left to that owner.
    QByteArray shared("speech");
    // The copy shares its storage with `shared`, so zeroing that storage in place would also wipe
    // `other`.
    const QByteArray other = shared;
    discardChannelItem(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(other, QByteArray("speech"));

    // The zeroing itself, seen in storage that stays alive.
    char buffer[] = "speech";
    // sizeof counts the terminator, so seven bytes are cleared: six letters and the final null.
    secureZero(buffer, sizeof buffer);
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char c) { return c == 0; }));
}

TEST(AsyncChannelTest, ANextWhoseTokenHasStoppedTakesNothing)
{
    auto channel = std::make_shared<Channel>(4);
    channel->offer(1);
    std::stop_source stopped;
    // The stop comes before next() is called. Although item 1 is waiting, the read throws instead
    // of returning it, and the stream ends for producers too.
    stopped.request_stop();
    EXPECT_THROW(runUntilFinished(takeNext(channel, stopped.get_token())), CancellationError);
    EXPECT_EQ(channel->offer(2), Offer::terminated);
}

TEST(AsyncChannelTest, ManyProducersLoseNothingThatWasAccepted)
{
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    auto channel = std::make_shared<Channel>(16);
    std::vector<int> received;
    auto consumer = consume(channel, received);

    std::atomic<int> accepted = 0;
    std::atomic<int> running = producers;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                // A dropped item is not retried here, so only accepted ones are counted. The value
                // encodes its producer: item 7 of producer 2 is 2 * 500 + 7 = 1007, and 1007 / 500
                // gives 2 again.
                if (channel->offer(p * perProducer + i) == Offer::accepted)
                    ++accepted;
            }
            // The atomic decrement reaches zero in exactly one thread, the last to complete its
            // offers, so no offer can come after finish().
            if (--running == 0)
                channel->finish();
        });
    }
    runUntilFinished(consumer);
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(static_cast<int>(received.size()), accepted.load());
    // Each producer's accepted items keep their order.
    std::vector<int> lastSeen(producers, -1);
    // Starting from -1 lets value 0 pass. Gaps left by dropped items are allowed, but a repeated
    // or reordered value fails the strict comparison.
    for (const int value : received) {
        const int producer = value / perProducer;
        EXPECT_GT(value, lastSeen[producer]);
        lastSeen[producer] = value;
    }
}

} // namespace
} // namespace vantro
