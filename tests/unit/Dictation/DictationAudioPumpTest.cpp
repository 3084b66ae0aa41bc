/*
 * Checks how the pump moves frames from a capture's stream to the client: in order, up to a byte
 * budget, and until the stream ends, fails or is cancelled. Most tests use a stream with all
 * frames ready, so the pump runs straight to its outcome; the cancellation test uses a live stream
 * to catch it waiting. The fake client keeps what it was sent, which is compared with the frames
 * put in. The last test covers the wiping of frame buffers, which depends on who else holds them.
 */
#include "Dictation/DictationAudioPump.h"

#include "Audio/AudioCaptureError.h"
#include "Support/CancellationError.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Domain/FakeDictationAudioCapture.h"
#include "Domain/FakeDictationStreamingClient.h"
#include "Domain/AudioFramePolicy.h"

#include <gtest/gtest.h>

#include <deque>

namespace vantro::test {
namespace {

// A stream that hands out prepared frames at once, then ends (optionally with an error).
class PreparedFrameStream final : public DictationAudioFrameStream {
public:
    // Never suspends and ignores the stop token. The error, if set, comes only after the last
    // frame, and again on each later call.
    QCoro::Task<std::optional<QByteArray>> next(std::stop_token) override
    {
        if (!frames.empty()) {
            QByteArray frame = std::move(frames.front());
            frames.pop_front();
            co_return frame;
        }
        if (error)
            std::rethrow_exception(error);
        co_return std::nullopt;
    }

    std::deque<QByteArray> frames;
    std::exception_ptr error;
};

// Makes frames whose bytes depend on the index, so a swapped or repeated frame is noticed: frame 0
// begins 0, 1, 2 and frame 1 begins 1, 2, 3. Indices 253 apart give equal bytes.
QByteArray frame(int index, qsizetype bytes)
{
    QByteArray data(bytes, '\0');
    char* bytesOut = data.data();
    for (qsizetype i = 0; i < bytes; ++i)
        bytesOut[i] = static_cast<char>((index + i) % 253);
    return data;
}

class DictationAudioPumpTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>();
    // Declared after the log, which its initializer uses.
    std::shared_ptr<FakeDictationStreamingClient> client
        = std::make_shared<FakeDictationStreamingClient>(log, FakeDictationStreamingClient::Options {});
    std::shared_ptr<PreparedFrameStream> stream = std::make_shared<PreparedFrameStream>();
};

TEST_F(DictationAudioPumpTest, SendsEveryFrameInOrderAndReportsTheEndOfTheStream)
{
    // 40 frames of 3200 bytes are 128000 bytes, far below the budget, so only the end of the
    // stream can stop the pump.
    for (int i = 0; i < 40; ++i)
        stream->frames.push_back(frame(i, 3200));
    DictationAudioPump pump(stream);
    EXPECT_EQ(runUntilFinished(pump.sendAll(client, {})), DictationAudioPump::Outcome::streamEnded);
    ASSERT_EQ(client->sentFrames().size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(client->sentFrames()[static_cast<std::size_t>(i)], frame(i, 3200));
}

TEST_F(DictationAudioPumpTest, StopsAtTheBudgetWithTheEvenPartOfTheFrameThatFits)
{
    // 1548 frames of 6200 bytes leave 2400 bytes of room; the next frame is cut to them,
    // and what follows is read but never sent.
    for (int i = 0; i < 1552; ++i)
        stream->frames.push_back(frame(i, 6200));
    DictationAudioPump pump(stream);
    EXPECT_EQ(runUntilFinished(pump.sendAll(client, {})), DictationAudioPump::Outcome::budgetReached);
    // 1548 times 6200 is 9597600, and the 2400 bytes of the cut frame bring it to the budget of
    // 9600000. The three frames after it are read and dropped.
    EXPECT_EQ(client->sentBytes(), DictationAudioPump::audioBudgetBytes);
    ASSERT_EQ(client->sentFrames().size(), 1549u);
    EXPECT_EQ(client->sentFrames().back(), frame(1548, 6200).left(2400));
    EXPECT_TRUE(stream->frames.empty()); // the capture's stream was read to its end
}

TEST_F(DictationAudioPumpTest, BudgetReachedExactlyEndsWithoutAnEmptyFrame)
{
    // 1500 frames of 6400 bytes fill the 9600000 bytes exactly. The one after them meets a budget
    // with no room left and must not become an empty send.
    for (int i = 0; i < 1501; ++i)
        stream->frames.push_back(frame(i, 6400));
    DictationAudioPump pump(stream);
    EXPECT_EQ(runUntilFinished(pump.sendAll(client, {})), DictationAudioPump::Outcome::budgetReached);
    EXPECT_EQ(client->sentFrames().size(), 1500u);
    EXPECT_EQ(client->sentBytes(), DictationAudioPump::audioBudgetBytes);
}

TEST_F(DictationAudioPumpTest, StreamErrorArrivesAfterTheFramesBeforeIt)
{
    stream->frames = { frame(0, 3200), frame(1, 3200) };
    stream->error = std::make_exception_ptr(AudioCaptureError(AudioCaptureError::Code::inputDeviceChanged));
    DictationAudioPump pump(stream);
    EXPECT_THROW(runUntilFinished(pump.sendAll(client, {})), AudioCaptureError);
    EXPECT_EQ(client->sentFrames().size(), 2u);
}

TEST_F(DictationAudioPumpTest, InvalidFrameIsNotSent)
{
    stream->frames = { frame(0, 3200), QByteArray(7, 'x'), frame(2, 3200) };
    DictationAudioPump pump(stream);
    EXPECT_THROW(runUntilFinished(pump.sendAll(client, {})), AudioFramePolicy::Error);
    // Only the frame before the bad one was sent: the error ends the pump, so the valid third
    // frame does not go out either.
    EXPECT_EQ(client->sentFrames().size(), 1u);
}

TEST_F(DictationAudioPumpTest, CancelEndsTheSendingWithCancellation)
{
    // A capture that records but has not delivered anything yet.
    auto live = std::make_shared<FakeDictationAudioFrameStream>();
    DictationAudioPump pump(live);
    auto sending = pump.sendAll(client, {});
    live->push(frame(0, 3200));
    // Makes sure the first frame has gone out, so that the cancellation meets a pump with nothing
    // left to send.
    ASSERT_TRUE(runUntil([&] { return client->sentFrames().size() == 1; }));
    pump.cancel();
    EXPECT_THROW(runUntilFinished(std::move(sending)), CancellationError);
    // A loop still alive after the cancellation would take this frame in the next turn and send
    // it.
    live->push(frame(1, 3200));
    runOneTurn();
    EXPECT_EQ(client->sentFrames().size(), 1u);
}

TEST(DictationAudioPumpZeroingTest, ZeroesABufferItOwnsAloneAndLeavesASharedOneToItsOtherHolder)
{
    QByteArray owned(64, '\x5a');
    // Taken with constData(), since data() could detach the array and change the very address that
    // is compared below.
    const char* data = owned.constData();
    DictationAudioPump::zeroFrame(owned);
    ASSERT_EQ(owned.size(), 64);
    EXPECT_EQ(owned.constData(), data); // overwritten in place, not copied
    EXPECT_EQ(owned, QByteArray(64, '\0'));

    QByteArray shared(64, '\x5a');
    // The copy shares the buffer. Zeroing through one of the two would either wipe the other's
    // bytes or detach and wipe only a fresh copy, so the pump just lets go of its reference.
    QByteArray otherHolder = shared;
    DictationAudioPump::zeroFrame(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(otherHolder, QByteArray(64, '\x5a'));
}

} // namespace
} // namespace vantro::test
