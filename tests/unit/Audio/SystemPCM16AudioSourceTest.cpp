/*
 * Runs the audio source on a fake engine and follows the audio from delivered buffers to the
 * chunks a consumer takes from the stream. A start asks the provider for a device, passes its uid
 * to the fixture's factory and taps the engine that comes back; tests then push PCM with deliver
 * and read it with next or drain. Source and consumer share ownership of a chunk, so reading and
 * clearing its bytes goes through the chunk's lock. Much of the checking is about when those bytes
 * are emptied: on finish, overflow, failed conversion or a consumer that leaves.
 */
#include "Audio/SystemPCM16AudioSource.h"
#include "Audio/AudioCaptureError.h"
#include "Audio/VantroInputDeviceError.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Platform/Audio/FakeAudioInputEngine.h"
#include "Support/CancellationError.h"
#include "support/EventLoop.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <variant>

namespace vantro {
namespace {

using Code = AudioCaptureError::Code;
using ChunkPointer = std::shared_ptr<VantroSensitivePCM16Chunk>;

class FixedInputDeviceProvider final : public VantroInputDeviceProviding {
public:
    VantroInputDeviceIdentity currentInputDevice() const override
    {
        // Resetting device turns this into a system with no default input, which the start
        // failures below rely on.
        if (!device)
            throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
        return *device;
    }

    std::optional<VantroInputDeviceIdentity> device { VantroInputDeviceIdentity { "mic-a", "Microphone A" } };
};

// A chunk's bytes, read the way a consumer reads them.
QByteArray bytesOf(const ChunkPointer& chunk)
{
    // The returned QByteArray is constructed before the guard unlocks, so a caller can compare it
    // without holding the lock.
    std::lock_guard lock(chunk->lock());
    return chunk->storageLocked();
}

void clear(const ChunkPointer& chunk)
{
    std::lock_guard lock(chunk->lock());
    chunk->clearLocked();
}

// 16-bit mono samples of one value, `frames` long.
QByteArray monoInt16(int frames, qint16 value)
{
    QByteArray bytes(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(value, bytes.data() + i * 2);
    return bytes;
}

// How a chunk stream ended, with the chunks it delivered (left as they arrived).
struct Drained {
    std::vector<ChunkPointer> chunks;
    std::variant<std::monostate, Code, CancellationError> end; // monostate: ended normally

    bool endedWith(Code code) const
    {
        return std::holds_alternative<Code>(end) && std::get<Code>(end) == code;
    }
};

// Takes the shared pointer by value so that the coroutine frame keeps the stream alive across each
// suspension.
QCoro::Task<Drained> drain(std::shared_ptr<PCM16ChunkStream> stream)
{
    // Declared outside the try block so the chunks collected before an error are still returned
    // with it. A null chunk ends the loop and leaves end at monostate.
    Drained result;
    try {
        while (ChunkPointer chunk = co_await stream->next())
            result.chunks.push_back(std::move(chunk));
    } catch (const AudioCaptureError& error) {
        result.end = error.code();
    } catch (const CancellationError& error) {
        result.end = error;
    }
    co_return result;
}

// Returns nullopt when the task succeeds. Exceptions of another type pass through and fail the
// calling test.
std::optional<Code> failureOf(auto&& task)
{
    try {
        test::runUntilFinished(std::move(task));
    } catch (const AudioCaptureError& error) {
        return error.code();
    }
    return std::nullopt;
}

class SystemPCM16AudioSourceTest : public testing::Test {
public:
    static constexpr AudioFormat mono16k { 16000, 1, AudioSampleFormat::Int16 };

    std::shared_ptr<PCM16ChunkStream> startRecording()
    {
        return test::runUntilFinished(source.start());
    }
    // The engine of the latest factory call that returned one; engines must not be empty here.
    FakeAudioInputEngine& engine() { return *engines.back(); }

    std::shared_ptr<FixedInputDeviceProvider> provider = std::make_shared<FixedInputDeviceProvider>();
    // These settings are read when the factory runs, so a test has to change them before it calls
    // start.
    std::optional<AudioFormat> engineFormat = mono16k;
    bool deviceExists = true;
    bool engineStarts = true;
    std::vector<QString> requestedDevices;
    std::vector<std::shared_ptr<FakeAudioInputEngine>> engines;
    // Declared last because its factory captures this and uses the members above: they are
    // constructed before source and destroyed after it.
    SystemPCM16AudioSource source { provider,
        [this](const QString& uid) -> std::shared_ptr<AudioInputEngine> {
            // Recorded before the existence check, so a request for a missing device is noted too.
            requestedDevices.push_back(uid);
            if (!deviceExists)
                return nullptr;
            auto engine = std::make_shared<FakeAudioInputEngine>(engineFormat);
            engine->startSucceeds = engineStarts;
            engines.push_back(engine);
            return engine;
        } };
};

TEST_F(SystemPCM16AudioSourceTest, DeliversEachConversionAsOneChunk)
{
    auto stream = startRecording();
    EXPECT_EQ(requestedDevices, std::vector<QString> { "mic-a" });
    EXPECT_EQ(engine().requestedFramesPerBuffer(), 1024u);

    ASSERT_TRUE(engine().deliver(monoInt16(1024, 1000)));
    ASSERT_TRUE(engine().deliver(monoInt16(300, -7)));
    // Finishing comes before anything is read, so both chunks are still waiting. They must still
    // be delivered, though emptied, and the stream then ends normally.
    source.finish(nullptr);

    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(drained.end));
    ASSERT_EQ(drained.chunks.size(), 2u);
    // finish() clears what the consumer had not cleared yet.
    for (const ChunkPointer& chunk : drained.chunks)
        EXPECT_TRUE(chunk->isEmpty());
}

TEST_F(SystemPCM16AudioSourceTest, AConsumerThatClearsItsChunksLeavesNothingOutstanding)
{
    auto stream = startRecording();
    std::vector<std::weak_ptr<VantroSensitivePCM16Chunk>> handedOut;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(engine().deliver(monoInt16(1024, static_cast<qint16>(100 + i))));
        ChunkPointer chunk = test::runUntilFinished(stream->next());
        ASSERT_TRUE(chunk);
        EXPECT_EQ(bytesOf(chunk), monoInt16(1024, static_cast<qint16>(100 + i)));
        clear(chunk);
        // Only a weak pointer is kept and the local one dies with each iteration, so expired()
        // below shows whether the source has let go as well.
        handedOut.push_back(chunk);
    }
    // The next buffer finds every earlier chunk cleared and lets go of it.
    ASSERT_TRUE(engine().deliver(monoInt16(1024, 1)));
    for (const auto& chunk : handedOut)
        EXPECT_TRUE(chunk.expired());
}

TEST_F(SystemPCM16AudioSourceTest, HoldsAboutOneSecondOfChunksForASlowConsumer)
{
    // The capacity follows from the rate and the 1024-frame buffers: 16000 / 1024 is 15.6 and
    // gives 16, 48000 / 1024 is 46.9 and gives 47. 4000 / 1024 is just 3.9 but gives 8, so a low
    // rate gets more than its one second.
    EXPECT_EQ(SystemPCM16AudioSource::chunkBufferCapacity(mono16k), 16u);
    EXPECT_EQ(SystemPCM16AudioSource::chunkBufferCapacity({ 48000, 2, AudioSampleFormat::Float32 }), 47u);
    EXPECT_EQ(SystemPCM16AudioSource::chunkBufferCapacity({ 4000, 1, AudioSampleFormat::Int16 }), 8u);

    // A main thread that stalls for half a second loses nothing.
    auto stream = startRecording();
    // Eight buffers of 1024 frames are 8192 / 16000 = 0.512 s, half of the 16 places. Each buffer
    // has its own value, so a lost or reordered one would show.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(engine().deliver(monoInt16(1024, static_cast<qint16>(i + 1))));
    for (int i = 0; i < 8; ++i) {
        ChunkPointer chunk = test::runUntilFinished(stream->next());
        ASSERT_TRUE(chunk);
        EXPECT_EQ(bytesOf(chunk), monoInt16(1024, static_cast<qint16>(i + 1))) << i;
        clear(chunk);
    }
}

TEST_F(SystemPCM16AudioSourceTest, AChunkBeyondTheBufferEndsTheStreamAndClearsEverything)
{
    auto stream = startRecording();
    const std::size_t capacity = SystemPCM16AudioSource::chunkBufferCapacity(mono16k);
    // The <= makes this capacity + 1 deliveries, 17 at 16 kHz: the first 16 fill the buffer and
    // the last overflows it.
    for (std::size_t i = 0; i <= capacity; ++i)
        ASSERT_TRUE(engine().deliver(monoInt16(1024, 500)));

    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.endedWith(Code::frameBufferOverflow));
    // The chunk that did not fit is not handed out; those already waiting come first, emptied, and
    // then the error.
    EXPECT_EQ(drained.chunks.size(), capacity);
    for (const ChunkPointer& chunk : drained.chunks)
        EXPECT_TRUE(chunk->isEmpty()) << "a waiting chunk kept its audio after the overflow";
}

TEST_F(SystemPCM16AudioSourceTest, FinishingClearsTheChunkTheConsumerStillHolds)
{
    auto stream = startRecording();
    ASSERT_TRUE(engine().deliver(monoInt16(1024, 321)));
    ChunkPointer held = test::runUntilFinished(stream->next());
    ASSERT_TRUE(held);
    ASSERT_FALSE(held->isEmpty());

    source.finish(nullptr);
    // The consumer took this chunk off the stream and still owns it, so the source must keep its
    // own reference to chunks it has handed out. The effects of finish are checked without running
    // the event loop in between.
    EXPECT_TRUE(held->isEmpty());
    EXPECT_FALSE(engine().isRunning());
    EXPECT_FALSE(engine().hasTap());
    EXPECT_EQ(test::runUntilFinished(stream->next()), nullptr) << "ends normally";
}

TEST_F(SystemPCM16AudioSourceTest, CancellingEndsTheStreamWithTheCancellationOnce)
{
    auto stream = startRecording();
    // The first finish decides how the stream ends. The later error and the later normal end must
    // change nothing, nor stop the engine a second time.
    source.finish(std::make_exception_ptr(CancellationError()));
    source.finish(std::make_exception_ptr(AudioCaptureError(Code::conversionFailed)));
    source.finish(nullptr);
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(std::holds_alternative<CancellationError>(drained.end));
    EXPECT_EQ(engine().stopCount(), 1);
}

TEST_F(SystemPCM16AudioSourceTest, ASecondStartIsRefusedAndTheRecordingGoesOn)
{
    auto stream = startRecording();
    EXPECT_EQ(failureOf(source.start()), Code::invalidState);
    // The refused start must not reach the factory: a second engine would also make engine()
    // return the wrong one.
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_TRUE(engine().isRunning());
    ASSERT_TRUE(engine().deliver(monoInt16(1024, 9)));
    ChunkPointer chunk = test::runUntilFinished(stream->next());
    ASSERT_TRUE(chunk);
    EXPECT_EQ(bytesOf(chunk), monoInt16(1024, 9));
}

TEST_F(SystemPCM16AudioSourceTest, StartFailures)
{
    struct Case {
        const char* name;
        std::function<void(SystemPCM16AudioSourceTest&)> arrange;
        Code failure;
    };
    // The first two cases fail before an engine exists, so the loop over engines has nothing to
    // check for them. The others do create one, which must be left stopped and without a tap.
    const Case cases[] = {
        { "no default input", [](auto& t) { t.provider->device.reset(); }, Code::microphoneUnavailable },
        { "input does not exist", [](auto& t) { t.deviceExists = false; }, Code::microphoneUnavailable },
        { "input format unreadable", [](auto& t) { t.engineFormat.reset(); }, Code::microphoneUnavailable },
        { "format without a rate",
            [](auto& t) {
                // A rate of 0 can be read but not converted, hence a different code from the
                // unreadable format above.
                t.engineFormat = AudioFormat { 0, 1, AudioSampleFormat::Int16 };
            },
            Code::conversionUnavailable },
        { "input does not open", [](auto& t) { t.engineStarts = false; }, Code::microphoneUnavailable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture and one source, so everything an earlier case changed is
        // restored first. Reusing the source also shows that a failed start does not block the
        // next one.
        provider->device = VantroInputDeviceIdentity { "mic-a", "Microphone A" };
        engineFormat = mono16k;
        deviceExists = true;
        engineStarts = true;
        engines.clear();
        c.arrange(*this);
        EXPECT_EQ(failureOf(source.start()), c.failure);
        for (const auto& engine : engines) {
            EXPECT_FALSE(engine->isRunning());
            EXPECT_FALSE(engine->hasTap());
        }
    }
    // None of them left the source recording.
    engineStarts = true;
    auto stream = startRecording();
    EXPECT_TRUE(engine().isRunning());
}

TEST_F(SystemPCM16AudioSourceTest, AConversionFailureEndsTheStreamAndClearsWhatWaits)
{
    auto stream = startRecording();
    ASSERT_TRUE(engine().deliver(monoInt16(1024, 77)));
    // The 64 bytes are eight whole frames of 2 x 4 bytes, so it is the change from the format the
    // engine started with that fails, not a partial frame.
    ASSERT_TRUE(engine().deliver(AudioFormat { 44100, 2, AudioSampleFormat::Float32 }, QByteArray(64, '\1')));
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.endedWith(Code::conversionFailed));
    for (const ChunkPointer& chunk : drained.chunks)
        EXPECT_TRUE(chunk->isEmpty());
}

TEST_F(SystemPCM16AudioSourceTest, AConsumerThatLeavesStopsTheDeliveryAndClearsItsChunks)
{
    auto stream = startRecording();
    ASSERT_TRUE(engine().deliver(monoInt16(1024, 5)));
    ChunkPointer held = test::runUntilFinished(stream->next());
    ASSERT_TRUE(held);
    // Drops the test's only reference to the stream while it still holds a chunk. The chunk is
    // checked after one more delivery, which is when the source has to have noticed that the
    // consumer left.
    stream.reset();

    ASSERT_TRUE(engine().deliver(monoInt16(1024, 6)));
    EXPECT_TRUE(held->isEmpty());
}

TEST(VantroSensitivePCM16ChunkTest, ClearingEmptiesTheChunkAndTakesItsBytesOver)
{
    QByteArray bytes = QByteArray(640, '\x7f');
    VantroSensitivePCM16Chunk chunk(std::move(bytes));
    // The constructor must take the buffer over by moving it, so that the caller is not left with
    // a second copy of the audio that clearing would miss.
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(chunk.isEmpty());
    {
        // The members ending in Locked are called inside this scope, while isEmpty is called
        // outside it without the lock.
        std::lock_guard lock(chunk.lock());
        EXPECT_EQ(chunk.storageLocked(), QByteArray(640, '\x7f'));
        chunk.clearLocked();
        EXPECT_TRUE(chunk.storageLocked().isEmpty());
        chunk.clearLocked(); // an empty chunk stays empty
    }
    EXPECT_TRUE(chunk.isEmpty());
}

} // namespace
} // namespace vantro
