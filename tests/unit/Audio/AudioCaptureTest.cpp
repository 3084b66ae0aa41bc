/*
 * Drives AudioCapture through recordings on a fake input engine, a fake clock and a settable
 * default device, then checks the frames and the ending its stream delivers. A test sets the
 * fixture's fields, makes a capture, starts it, pushes PCM through the engine, ends the recording
 * and drains the stream into a Drained. The engine's fields must be set before the start, because
 * the opener lambda reads them when the capture asks for an input. Output frames are 3200 bytes,
 * which is 1600 mono 16-bit samples or 0.1 s at 16 kHz, and the expected counts follow from that
 * size.
 */
#include "Audio/AudioCapture.h"
#include "Audio/AudioCaptureError.h"
#include "Audio/AudioLevelMeter.h"
#include "Audio/PCMConverter.h"
#include "Audio/VantroInputDeviceError.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Platform/Audio/FakeAudioInputEngine.h"
#include "Support/CancellationError.h"
#include "Support/FakeClock.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>
#include <variant>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = AudioCaptureError::Code;

// The default input as a test sets it; any thread may read it.
class FakeInputDeviceProvider final : public VantroInputDeviceProviding {
public:
    VantroInputDeviceIdentity currentInputDevice() const override
    {
        std::lock_guard lock(m_mutex);
        // An empty optional stands for having no default input, and the throw is how the capture
        // learns of it.
        if (!m_device)
            throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
        return *m_device;
    }

    void setDevice(std::optional<VantroInputDeviceIdentity> device)
    {
        std::lock_guard lock(m_mutex);
        m_device = std::move(device);
    }

private:
    // Mutable because the const reader has to lock it too. That reader returns a copy, so nothing
    // refers to m_device once the lock is released.
    mutable std::mutex m_mutex;
    std::optional<VantroInputDeviceIdentity> m_device { VantroInputDeviceIdentity {
        "mic-a", "Microphone A" } };
};

// How a frame stream ended, with everything it delivered.
struct Drained {
    // Kept in delivery order even when the stream later fails, so a test can check both the frames
    // and the ending.
    std::vector<QByteArray> frames;
    std::variant<std::monostate, Code, CancellationError> end; // monostate: finished normally

    // Checks the alternative before reading it, since std::get would throw for a stream that
    // finished normally or was cancelled.
    bool endedWith(Code code) const
    {
        return std::holds_alternative<Code>(end) && std::get<Code>(end) == code;
    }
    bool cancelled() const { return std::holds_alternative<CancellationError>(end); }
    bool finishedNormally() const { return std::holds_alternative<std::monostate>(end); }
};

// Reads until next() yields an empty optional, which is the normal ending and leaves end at
// monostate. A capture failure or a cancellation becomes a value, while another exception type
// passes through to the test. The stream is taken by value so that the coroutine keeps it alive
// across its suspensions.
QCoro::Task<Drained> drain(std::shared_ptr<DictationAudioFrameStream> stream)
{
    Drained result;
    try {
        while (auto frame = co_await stream->next({}))
            result.frames.push_back(std::move(*frame));
    } catch (const AudioCaptureError& error) {
        result.end = error.code();
    } catch (const CancellationError& error) {
        result.end = error;
    }
    co_return result;
}

// Returns the code of the AudioCaptureError the task threw, or nothing when it succeeded. A
// CancellationError is not caught here and reaches the calling test. The task is moved from, even
// when it is passed as an lvalue.
std::optional<Code> failureOf(auto&& task)
{
    try {
        test::runUntilFinished(std::move(task));
    } catch (const AudioCaptureError& error) {
        return error.code();
    }
    return std::nullopt;
}

// A 440 Hz sine at 48 kHz with amplitude 0.4, the same in both channels. A frame takes 8 bytes,
// one 4-byte float per channel, so 1024 frames make 8192 bytes. The offset shifts the phase by
// that many frames.
QByteArray stereoFloatTone(int frames, int offset = 0)
{
    QByteArray bytes(frames * 8, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const float value
            = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * (offset + i) / 48000.0));
        std::memcpy(bytes.data() + i * 8, &value, 4);
        std::memcpy(bytes.data() + i * 8 + 4, &value, 4);
    }
    return bytes;
}

// Constant samples let a frame be recognised by its value and compared whole. At two bytes per
// sample, 1600 samples fill exactly one output frame.
QByteArray monoInt16(int samples, qint16 value = 1000)
{
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        std::memcpy(bytes.data() + i * 2, &value, 2);
    return bytes;
}

// Holds what the opener lambda reads and records. The lambdas given to a capture keep a pointer to
// this fixture, so a capture must not outlive it; the tests keep theirs as locals of the test
// body.
class AudioCaptureTest : public testing::Test {
protected:
    // Has to be resampled, mixed down and converted on its way to a frame, while monoInt16At16k
    // already has the output format and lets a test predict frames byte for byte.
    static constexpr AudioFormat stereoFloat48k { 48000, 2, AudioSampleFormat::Float32 };
    static constexpr AudioFormat monoInt16At16k { 16000, 1, AudioSampleFormat::Int16 };

    // Any sound is the default expectation, so tests that send quiet or constant buffers are not
    // ended by the voice check.
    std::unique_ptr<AudioCapture> makeCapture(
        AudioCapture::Expectation expectation = AudioCapture::Expectation::anySound)
    {
        // The opener reads the fixture when an input is opened, not when the capture is made, so a
        // test can change the fields between two starts of one capture.
        return std::make_unique<AudioCapture>(
            provider,
            [this](const QString& uid) -> std::shared_ptr<AudioInputEngine> {
                // On the capture's worker, as a real input opens.
                if (inputOpening)
                    inputOpening->wait();
                // Taken only after the wait above: a stalled opening that held the mutex would
                // block openedCount() on the main thread as well.
                std::lock_guard lock(openingMutex);
                // Recorded before the existence check, so a request for a missing device is still
                // seen.
                requestedDevices.push_back(uid);
                if (!deviceExists)
                    return nullptr;
                auto engine = std::make_shared<FakeAudioInputEngine>(engineFormat);
                engine->startSucceeds = engineStarts;
                engine->onStart = onEngineStart;
                // Shared with the fixture, so an engine can be inspected after the capture has let
                // go of it.
                engines.push_back(engine);
                return engine;
            },
            clock, nullptr, expectation);
    }

    // Turns the event loop until start() hands over its stream; a failed start throws out of this
    // helper. The callback locks because audio may be delivered from a thread other than the
    // test's.
    std::shared_ptr<DictationAudioFrameStream> startRecording(AudioCapture& capture)
    {
        return test::runUntilFinished(capture.start([this](double level) {
            std::lock_guard lock(levelMutex);
            levels.push_back(level);
        }));
    }

    std::vector<double> reportedLevels()
    {
        std::lock_guard lock(levelMutex);
        return levels;
    }

    // The input opened last, so after a restart it means the new one. At least one input must have
    // been opened.
    FakeAudioInputEngine& engine() { return *engines.back(); }

    std::shared_ptr<FakeInputDeviceProvider> provider = std::make_shared<FakeInputDeviceProvider>();
    std::shared_ptr<FakeMonotonicClock> clock = std::make_shared<FakeMonotonicClock>();
    std::optional<AudioFormat> engineFormat = stereoFloat48k;
    bool deviceExists = true;
    bool engineStarts = true;
    // Handed to each engine as it opens. It is a coroutine so that a test can hold a start
    // suspended for as long as it needs.
    std::function<QCoro::Task<bool>()> onEngineStart;
    // When set, opening the input (on the worker) waits for it, as a stalled server would.
    std::optional<std::shared_future<void>> inputOpening;
    std::mutex openingMutex; // the worker opens inputs while the test may look
    std::size_t openedCount()
    {
        std::lock_guard lock(openingMutex);
        return engines.size();
    }
    std::vector<QString> requestedDevices;
    std::vector<std::shared_ptr<FakeAudioInputEngine>> engines;
    std::mutex levelMutex;
    std::vector<double> levels;
};

// Sends the tone from a second thread and compares the drained bytes with a separate conversion of
// it. The 15360 input frames shrink to about 5120 samples, so three whole frames and a remainder
// of roughly 640 bytes are expected.
TEST_F(AudioCaptureTest, DeliversWholeFramesFromTheAudioThreadAndFlushesTheRemainderOnStop)
{
    auto capture = makeCapture();
    test::runUntilFinished(capture->preflight());
    auto stream = startRecording(*capture);
    ASSERT_EQ(requestedDevices, std::vector<QString> { "mic-a" }) << "the input opened is the default one";
    EXPECT_EQ(engine().requestedFramesPerBuffer(), 1024u);
    EXPECT_TRUE(engine().isRunning());

    // 15 buffers of 1024 frames at 48 kHz: about 10 240 bytes after conversion.
    const QByteArray input = stereoFloatTone(15 * 1024);
    std::thread audioThread([&] {
        for (int i = 0; i < 15; ++i)
            EXPECT_TRUE(engine().deliver(input.mid(i * 1024 * 8, 1024 * 8)));
    });
    // Joining first puts all 15 buffers in before the stop, so what stop() flushes is the true
    // remainder.
    audioThread.join();
    test::runUntilFinished(capture->stop());
    EXPECT_FALSE(engine().isRunning());
    EXPECT_FALSE(engine().hasTap());

    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.finishedNormally());
    ASSERT_GE(drained.frames.size(), 4u);
    for (std::size_t i = 0; i + 1 < drained.frames.size(); ++i)
        EXPECT_EQ(drained.frames[i].size(), 3200) << "frame " << i;
    const QByteArray& last = drained.frames.back();
    // The remainder holds at least one sample and less than a whole frame; an odd size would mean
    // a sample was cut in half.
    EXPECT_GE(last.size(), 2);
    EXPECT_LE(last.size(), 3198);
    EXPECT_EQ(last.size() % 2, 0);

    // The frames are exactly the converted audio, in order.
    PCMConverter reference(stereoFloat48k);
    QByteArray expected;
    // Cut at the same 1024-frame boundaries as the delivery above, so both converters see the same
    // sequence of buffers.
    for (int i = 0; i < 15; ++i) {
        // Named rather than passed inline, because the span below points into its bytes.
        const QByteArray buffer = input.mid(i * 1024 * 8, 1024 * 8);
        for (const QByteArrayView chunk : reference.convert({ stereoFloat48k,
                 std::as_bytes(
                     std::span<const char>(buffer.constData(), static_cast<std::size_t>(buffer.size()))) }))
            expected.append(chunk);
    }
    QByteArray joined;
    for (const auto& frame : drained.frames)
        joined += frame;
    EXPECT_EQ(joined, expected);

    // A second stop, and a cancel after it, change nothing.
    test::runUntilFinished(capture->stop());
    test::runUntilFinished(capture->cancel());
    EXPECT_EQ(engine().stopCount(), 1);
}

// Two buffers of exactly one frame leave nothing pending, so stop() must end the stream without
// adding an empty frame.
TEST_F(AudioCaptureTest, StopWithNothingPendingSendsNoShortFrame)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    engine().deliver(monoInt16(1600));
    engine().deliver(monoInt16(1600));
    test::runUntilFinished(capture->stop());
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.finishedNormally());
    ASSERT_EQ(drained.frames.size(), 2u) << "two whole frames and nothing else";
    EXPECT_EQ(drained.frames[0], monoInt16(1600));
    EXPECT_EQ(drained.frames[1], monoInt16(1600));
}

// A dictation's capture expects a voice: a recording in which nothing rose above a quiet room
// (silence, a muted microphone, a room's hum) ends with nearSpeechNotDetected once stopped,
// after the whole frames it delivered; one loud moment anywhere in it is enough, and a
// capture that expects any sound ends every recording normally.
TEST_F(AudioCaptureTest, ARecordingWithoutAVoiceEndsAsNoVoiceOnlyWhenAVoiceIsExpected)
{
    using Expectation = AudioCapture::Expectation;
    // One frame (0.1 s at 16 kHz) each: silence, a hum at about -55 dBFS, speech at about -20 dBFS.
    const QByteArray silence = monoInt16(1600, 0);
    const QByteArray hum = monoInt16(1600, 58);
    const QByteArray voice = monoInt16(1600, 3277);
    struct Case {
        const char* name;
        Expectation expectation;
        std::vector<QByteArray> buffers;
        bool noVoice;
    };
    // The two voice positions show that a voice is remembered through later silence and that the
    // very last buffer still counts.
    const Case cases[] = {
        { "silence", Expectation::voice, { silence, silence, silence }, true },
        { "a hum below the floor", Expectation::voice, { hum, hum, hum }, true },
        { "a voice in the middle", Expectation::voice, { silence, voice, silence }, false },
        { "a voice at the very end", Expectation::voice, { hum, hum, voice }, false },
        { "silence, any sound expected", Expectation::anySound, { silence, silence, silence }, false },
    };
    engineFormat = monoInt16At16k;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto capture = makeCapture(c.expectation);
        auto stream = startRecording(*capture);
        // Each buffer is exactly one frame, so stop() has nothing to flush and the frame count can
        // equal the buffer count.
        for (const QByteArray& buffer : c.buffers)
            ASSERT_TRUE(engine().deliver(buffer));
        test::runUntilFinished(capture->stop());
        const Drained drained = test::runUntilFinished(drain(stream));
        EXPECT_EQ(drained.frames.size(), c.buffers.size()) << "the whole frames arrive either way";
        if (c.noVoice)
            EXPECT_TRUE(drained.endedWith(Code::nearSpeechNotDetected));
        else
            EXPECT_TRUE(drained.finishedNormally());
    }
}

// Frames queued before the cancel can still be read, and the cancellation is thrown only after
// them. This differs from stop(), which would have sent the pending bytes as a short frame.
TEST_F(AudioCaptureTest, CancelEndsTheStreamWithTheCancellationAndFlushesNothing)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    engine().deliver(monoInt16(1600 + 500)); // one frame and 1000 bytes pending
    test::runUntilFinished(capture->cancel());
    EXPECT_FALSE(engine().isRunning());
    EXPECT_FALSE(engine().hasTap());
    EXPECT_FALSE(engine().deliver(monoInt16(1600))) << "the input is off";

    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.cancelled());
    ASSERT_EQ(drained.frames.size(), 1u) << "the queued frame, but no remainder";
    EXPECT_EQ(drained.frames[0].size(), 3200);
}

// The stream holds 16 unread frames. Nobody reads during the 17 deliveries, so frames 0 to 15 stay
// and frame 16 ends the stream. The sample value doubles as the frame's number, which shows that
// the oldest frames are kept and none is replaced.
TEST_F(AudioCaptureTest, SeventeenthWaitingFrameOverflowsTheStream)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    for (int i = 0; i < 17; ++i)
        engine().deliver(monoInt16(1600, static_cast<qint16>(i)));
    // Later buffers are ignored; the input keeps running until the engine stops it.
    engine().deliver(monoInt16(1600, 99));
    EXPECT_TRUE(engine().isRunning());

    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.endedWith(Code::frameBufferOverflow));
    ASSERT_EQ(drained.frames.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(drained.frames[static_cast<std::size_t>(i)], monoInt16(1600, static_cast<qint16>(i)));

    // The stream has already ended with the overflow, yet stop() is still needed to turn off the
    // input.
    test::runUntilFinished(capture->stop());
    EXPECT_FALSE(engine().isRunning());
}

struct DeviceChangeCase {
    const char* name;
    // The default device from the second buffer on; an empty value means there is none left.
    std::optional<VantroInputDeviceIdentity> changedTo;
    bool endsWithDeviceChange;
};

// Only the identifier counts, so a new name in mid-recording is no change. The default is replaced
// between two buffers, which leaves exactly one frame from before the change.
TEST_F(AudioCaptureTest, EndsWithInputDeviceChangedOnlyWhenTheIdentifierChanges)
{
    const std::vector<DeviceChangeCase> cases {
        { "another device", VantroInputDeviceIdentity { "mic-b", "Microphone B" }, true },
        { "no default device any more", std::nullopt, true },
        { "the same device renamed", VantroInputDeviceIdentity { "mic-a", "Renamed" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engineFormat = monoInt16At16k;
        // Undoes the previous case's change before preflight() takes this device as the one to
        // compare with.
        provider->setDevice(VantroInputDeviceIdentity { "mic-a", "Microphone A" });
        auto capture = makeCapture();
        test::runUntilFinished(capture->preflight());
        auto stream = startRecording(*capture);
        engine().deliver(monoInt16(1600, 1));
        // The provider notifies nobody, so the capture has to notice the change by asking again
        // while audio arrives.
        provider->setDevice(c.changedTo);
        engine().deliver(monoInt16(1600, 2));
        engine().deliver(monoInt16(1600, 3));
        test::runUntilFinished(capture->stop());

        const Drained drained = test::runUntilFinished(drain(stream));
        if (c.endsWithDeviceChange) {
            EXPECT_TRUE(drained.endedWith(Code::inputDeviceChanged));
            EXPECT_EQ(drained.frames.size(), 1u) << "nothing after the change is delivered";
        } else {
            EXPECT_TRUE(drained.finishedNormally());
            EXPECT_EQ(drained.frames.size(), 3u);
        }
    }
}

// preflight() remembers the current device, and start() refuses a different one before it opens
// anything. A new preflight replaces the remembered device.
TEST_F(AudioCaptureTest, StartComparesTheDeviceWithTheLastPreflight)
{
    auto capture = makeCapture();
    test::runUntilFinished(capture->preflight());
    provider->setDevice(VantroInputDeviceIdentity { "mic-b", "Microphone B" });
    EXPECT_EQ(failureOf(capture->start()), Code::inputDeviceChanged);
    EXPECT_TRUE(requestedDevices.empty()) << "nothing was started";

    // A later preflight on the new device lets the start through.
    test::runUntilFinished(capture->preflight());
    auto stream = startRecording(*capture);
    EXPECT_EQ(requestedDevices, std::vector<QString> { "mic-b" });
    test::runUntilFinished(capture->cancel());

    // Without any preflight there is nothing to compare.
    auto fresh = makeCapture();
    provider->setDevice(VantroInputDeviceIdentity { "mic-c", "Microphone C" });
    auto freshStream = startRecording(*fresh);
    EXPECT_EQ(requestedDevices.back(), "mic-c");
}

// The fake clock makes the 50 ms interval exact. It runs from the last report, not from the last
// chunk: waits of 30, 19 and 1 ms add up to 50 and the third one reports, then 49 ms is too early
// and 200 ms more is enough.
TEST_F(AudioCaptureTest, ReportsLevelsAtMostEveryFiftyMilliseconds)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    const QByteArray loud = monoInt16(800, 3277); // a 1600-byte chunk, about -20 dBFS
    const std::vector<std::pair<std::chrono::milliseconds, bool>> steps {
        { 0ms, true }, // the first chunk always reports
        { 30ms, false },
        { 19ms, false }, // 49 ms after the first report
        { 1ms, true }, // 50 ms
        { 49ms, false },
        { 200ms, true },
    };
    std::size_t expectedReports = 0;
    for (const auto& [advance, reports] : steps) {
        clock->advance(advance);
        engine().deliver(loud);
        expectedReports += reports ? 1 : 0;
        EXPECT_EQ(reportedLevels().size(), expectedReports) << "after advancing " << advance.count() << " ms";
    }
    // A report is the meter's own value for the chunk, with no smoothing applied.
    for (double level : reportedLevels())
        EXPECT_NEAR(level, AudioLevelMeter::normalizedRMS(loud), 1e-12);

    // An empty buffer produces no chunk, no report and no frame.
    clock->advance(1s);
    // The second that has just passed rules out the 50 ms limit as the reason for the missing
    // report.
    engine().deliver(QByteArray());
    EXPECT_EQ(reportedLevels().size(), expectedReports);
    test::runUntilFinished(capture->stop());
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.finishedNormally());
    EXPECT_EQ(drained.frames.size(), 3u) << "six 1600-byte chunks make three frames";
}

// The refused start must neither open an input nor disturb the running stream, so the engine count
// stays at 1 and a frame delivered afterwards still arrives.
TEST_F(AudioCaptureTest, SecondStartWhileRecordingIsInvalidAndLeavesTheRecordingAlone)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    EXPECT_EQ(failureOf(capture->start()), Code::invalidState);
    EXPECT_EQ(engines.size(), 1u);
    EXPECT_TRUE(engine().isRunning());
    engine().deliver(monoInt16(1600));
    test::runUntilFinished(capture->stop());
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.finishedNormally());
    EXPECT_EQ(drained.frames.size(), 1u);

    // Once stopped, the same capture records again with a new input.
    auto again = startRecording(*capture);
    EXPECT_EQ(engines.size(), 2u);
    // 100 samples are far less than a frame, so the 200 bytes come from the flush alone, with
    // nothing carried over from the first recording.
    engine().deliver(monoInt16(100));
    test::runUntilFinished(capture->stop());
    const Drained second = test::runUntilFinished(drain(again));
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0].size(), 200);
}

// Each case breaks one condition of a start, then repairs it and starts the same capture again,
// which shows that a failed start leaves the capture usable.
TEST_F(AudioCaptureTest, MicrophoneUnavailableWhenNothingCanBeRecorded)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Code expected;
    };
    const std::vector<Case> cases {
        { "no default device", [this] { provider->setDevice(std::nullopt); }, Code::microphoneUnavailable },
        { "the default device is not among the inputs", [this] { deviceExists = false; },
            Code::microphoneUnavailable },
        { "the input has no readable format", [this] { engineFormat = std::nullopt; },
            Code::microphoneUnavailable },
        { "the input does not start", [this] { engineStarts = false; }, Code::microphoneUnavailable },
        { "no converter for the format",
            [this] {
                // A sample rate of zero gives the converter nothing to work from; the input itself
                // is present, so the failure has a code of its own.
                engineFormat = AudioFormat { 0, 2, AudioSampleFormat::Float32 };
            },
            Code::conversionUnavailable },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->setDevice(VantroInputDeviceIdentity { "mic-a", "Microphone A" });
        deviceExists = true;
        engineStarts = true;
        engineFormat = stereoFloat48k;
        // Without this, the check below would also look at inputs from earlier cases.
        engines.clear();
        c.arrange();
        auto capture = makeCapture();
        EXPECT_EQ(failureOf(capture->start()), c.expected);
        // Empty for cases that fail before an input is made. In the others the input must be left
        // stopped and without a tap.
        for (const auto& started : engines) {
            EXPECT_FALSE(started->isRunning());
            EXPECT_FALSE(started->hasTap());
        }
        // The capture is idle again: a working input records.
        provider->setDevice(VantroInputDeviceIdentity { "mic-a", "Microphone A" });
        deviceExists = true;
        engineStarts = true;
        engineFormat = stereoFloat48k;
        EXPECT_NO_THROW(startRecording(*capture));
    }

    provider->setDevice(std::nullopt);
    auto capture = makeCapture();
    EXPECT_EQ(failureOf(capture->preflight()), Code::microphoneUnavailable);
}

// The second buffer arrives in another format than the one announced at the start. The stream ends
// by itself after the good frame, without a stop().
TEST_F(AudioCaptureTest, ConversionFailureEndsTheStream)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    engine().deliver(monoInt16(1600));
    engine().deliver(stereoFloat48k, stereoFloatTone(1024)); // not the format the input announced
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.endedWith(Code::conversionFailed));
    EXPECT_EQ(drained.frames.size(), 1u);
}

// A stop or a cancel can arrive at two points of a start: while the input opens on the
// worker (the server has not answered yet), and while the opened input starts. Neither is
// lost, and no input keeps running after either.
TEST_F(AudioCaptureTest, AStopOrCancelDuringStartLeavesNoInputRunning)
{
    enum class Ending { stop, cancel };
    enum class Phase { inputOpening, inputStarting };
    struct Case {
        const char* name;
        Ending ending;
        Phase phase;
    };
    // The endings differ for whoever awaits start(): a cancelled start throws CancellationError,
    // while a stopped one still returns a stream, which has no frames and finishes normally.
    const Case cases[] = {
        { "cancel while the input opens", Ending::cancel, Phase::inputOpening },
        { "cancel while the input starts", Ending::cancel, Phase::inputStarting },
        { "stop while the input opens", Ending::stop, Phase::inputOpening },
        { "stop while the input starts", Ending::stop, Phase::inputStarting },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engines.clear();
        std::promise<void> opens;
        test::Gate starts;
        if (c.phase == Phase::inputOpening) {
            inputOpening = opens.get_future().share();
            onEngineStart = nullptr;
        } else {
            inputOpening.reset();
            // The reference to starts lives in the closure and not in the coroutine frame, so the
            // closure must outlive the suspended start.
            onEngineStart = [&starts]() -> QCoro::Task<bool> {
                co_await starts.wait();
                co_return true;
            };
        }
        auto capture = makeCapture();
        auto start = capture->start();
        // A waiter at the gate proves that the start has reached the input. A blocked opening
        // leaves no such trace, because the opener waits before it records anything, hence the
        // fixed 20 ms.
        if (c.phase == Phase::inputStarting)
            ASSERT_TRUE(test::runUntil([&] { return starts.waitingCount() == 1; }));
        else
            test::runFor(20ms); // the worker is now blocked in the input's opening

        // Both calls must finish while the start is still held up; if either waited for the input,
        // the test would get stuck here.
        if (c.ending == Ending::cancel)
            test::runUntilFinished(capture->cancel());
        else
            test::runUntilFinished(capture->stop());

        if (c.phase == Phase::inputOpening) {
            if (c.ending == Ending::cancel) {
                // The start does not wait for the server to answer.
                EXPECT_THROW(test::runUntilFinished(std::move(start)), CancellationError);
                // The abandoned opening now completes on the worker, and waiting for it gives the
                // loop below the late input to check.
                opens.set_value();
                EXPECT_TRUE(test::runUntil([&] { return openedCount() == 1; }));
            } else {
                opens.set_value();
            }
        } else {
            starts.open();
        }

        // After a cancel during the opening, the start was already awaited above and its task has
        // been moved away.
        if (c.ending == Ending::cancel) {
            if (c.phase == Phase::inputStarting)
                EXPECT_THROW(test::runUntilFinished(std::move(start)), CancellationError);
        } else {
            auto stream = test::runUntilFinished(std::move(start));
            const Drained drained = test::runUntilFinished(drain(stream));
            EXPECT_TRUE(drained.finishedNormally());
            EXPECT_TRUE(drained.frames.empty());
        }
        for (const auto& opened : engines) {
            EXPECT_FALSE(opened->isRunning()) << "an input that opened after the ending is stopped";
            EXPECT_FALSE(opened->hasTap());
        }

        // The capture is idle and can record again; the old ending does not reach a new start.
        inputOpening.reset();
        onEngineStart = nullptr;
        auto stream = startRecording(*capture);
        EXPECT_TRUE(engine().isRunning());
        test::runUntilFinished(capture->cancel());
    }
}

// The opening blocks its worker for the whole 200 ms while a 10 ms timer counts on the main
// thread. About 20 ticks are possible; asking for 5 leaves room for a slow machine.
TEST_F(AudioCaptureTest, AStalledInputLeavesTheMainThreadTurning)
{
    std::promise<void> opens;
    inputOpening = opens.get_future().share();
    auto capture = makeCapture();
    auto start = capture->start();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    test::runFor(200ms);
    EXPECT_GE(ticks, 5) << "the main thread kept running while the input did not answer";

    opens.set_value();
    auto stream = test::runUntilFinished(std::move(start));
    EXPECT_TRUE(engine().isRunning());
}

// Destroying the capture works like a cancel: of 2000 samples, one frame stays queued and 800
// bytes are dropped. The engine is checked without turning the event loop, so the input has to be
// off when the destructor returns.
TEST_F(AudioCaptureTest, ReleasingTheCaptureEndsItsRecording)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    engine().deliver(monoInt16(2000));
    capture.reset();
    EXPECT_FALSE(engine().isRunning());
    EXPECT_FALSE(engine().hasTap());
    const Drained drained = test::runUntilFinished(drain(stream));
    EXPECT_TRUE(drained.cancelled());
    EXPECT_EQ(drained.frames.size(), 1u);
}

// Buffers that arrive after the stream is released have nowhere to go, but they must not count as
// a failure that stops the input.
TEST_F(AudioCaptureTest, AReaderThatLeavesStopsTheFramesQuietly)
{
    engineFormat = monoInt16At16k;
    auto capture = makeCapture();
    auto stream = startRecording(*capture);
    engine().deliver(monoInt16(1600));
    stream.reset(); // the reader is gone
    engine().deliver(monoInt16(1600));
    engine().deliver(monoInt16(1600));
    EXPECT_TRUE(engine().isRunning()) << "only stop() or cancel() turn the input off";
    test::runUntilFinished(capture->stop());
    EXPECT_FALSE(engine().isRunning());
}

} // namespace
} // namespace vantro
