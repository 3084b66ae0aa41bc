/*
 * Runs the calibration service against a scripted input device, an audio source fed by the test, a
 * store that can be held or made to fail, and a clock moved by hand. A run fills 64,000 bytes of
 * quiet, then 160,000 bytes of speech, reads the device around the chunks, publishes phases to the
 * recorder and saves a profile. The tests judge it by those phases, the error it ends with, how
 * the source was finished, which chunks are cleared and what the store holds. `source` must be in
 * place before calibrate(), because the factory hands out what it holds when called.
 */
#include "Audio/VantroMicrophoneCalibrationService.h"
#include "Audio/MicrophoneCalibrationFailure.h"
#include "Audio/AudioCaptureError.h"
#include "Audio/VantroInputDeviceError.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Audio/VantroPCMWindowAnalyzer.h"
#include "CalibrationTestAudio.h"
#include "Audio/UserDefaultsMicrophoneCalibrationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Support/CancellationError.h"
#include "Support/FakeClock.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>

namespace vantro {

// Lets GoogleTest show phases in failure messages. It stands outside the unnamed namespace because
// argument-dependent lookup, by which GoogleTest finds PrintTo, does not search an unnamed
// namespace inside vantro.
static void PrintTo(const MicrophoneCalibrationPhase& phase, std::ostream* os)
{
    *os << debugName(phase.kind());
    switch (phase.kind()) {
    case MicrophoneCalibrationPhase::Kind::samplingQuiet:
    case MicrophoneCalibrationPhase::Kind::samplingSpeech:
        *os << "(" << phase.progress() << ", " << phase.deviceName().toStdString() << ")";
        break;
    case MicrophoneCalibrationPhase::Kind::ready:
        *os << "(" << phase.deviceName().toStdString() << ", "
            << phase.calibratedAt().toString(Qt::ISODateWithMs).toStdString() << ")";
        break;
    case MicrophoneCalibrationPhase::Kind::required:
        *os << "(" << phase.deviceName().toStdString() << ")";
        break;
    case MicrophoneCalibrationPhase::Kind::failed:
        *os << "(" << debugName(phase.failure()) << ")";
        break;
    }
}

namespace {

using namespace std::chrono_literals;
using Code = MicrophoneCalibrationFailure::Code;
using Phase = MicrophoneCalibrationPhase;
using ChunkPointer = std::shared_ptr<VantroSensitivePCM16Chunk>;

// The default input as the script says, call by call (0 is the first read). An absent
// answer is a device that cannot be read.
class ScriptedInputDeviceProvider final : public VantroInputDeviceProviding {
public:
    VantroInputDeviceIdentity currentInputDevice() const override
    {
        // The script runs with the lock held and must not call back into this provider, since
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(m_mutex);
        const std::optional<VantroInputDeviceIdentity> answer = script ? script(m_calls) : device;
        // Counted before a possible throw, so an unreadable device still moves the script on by
        // one call.
        ++m_calls;
        if (!answer)
            throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
        return *answer;
    }

    std::optional<VantroInputDeviceIdentity> device { VantroInputDeviceIdentity { "usb-mic", "USB Mic" } };
    std::function<std::optional<VantroInputDeviceIdentity>(int call)> script;

private:
    mutable std::mutex m_mutex;
    mutable int m_calls = 0;
};

// A recording whose chunks the test offers; it does not clear chunks itself, so whatever
// ends up cleared was cleared by the consumer.
class FakePCM16AudioSource final : public PCM16AudioSourcing {
public:
    enum class Finish { normally, cancelled, otherError };

    // As a coroutine it delivers the throw to whoever awaits the task, not at the call. The stream
    // shares the channel that offer() fills, so chunks queued before the start are waiting for the
    // consumer.
    QCoro::Task<std::shared_ptr<PCM16ChunkStream>> start() override
    {
        ++startCount;
        if (startFails)
            throw AudioCaptureError(AudioCaptureError::Code::microphoneUnavailable);
        co_return std::make_shared<PCM16ChunkStream>(channel);
    }

    // An exception_ptr reveals its type only when rethrown, so this does that to tell a
    // cancellation from another error; a null pointer means a normal end.
    void finish(std::exception_ptr error) override
    {
        Finish kind = Finish::normally;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const CancellationError&) {
                kind = Finish::cancelled;
            } catch (...) {
                kind = Finish::otherError;
            }
        }
        finishes.push_back(kind);
        channel->finish(std::move(error));
    }

    void offer(QByteArray bytes)
    {
        auto chunk = std::make_shared<VantroSensitivePCM16Chunk>(std::move(bytes));
        chunks.push_back(chunk);
        ASSERT_EQ(channel->offer(chunk), PCM16ChunkChannel::OfferResult::accepted);
    }

    // `pcm` cut into chunks of `chunkBytes`.
    void offerInChunks(const QByteArray& pcm, qsizetype chunkBytes)
    {
        // mid() stops at the end of the data, so the last chunk may be shorter: 236,000 bytes in
        // chunks of 6000 give 39 full ones and one of 2000.
        for (qsizetype offset = 0; offset < pcm.size(); offset += chunkBytes)
            offer(pcm.mid(offset, chunkBytes));
    }

    std::shared_ptr<PCM16ChunkChannel> channel = std::make_shared<PCM16ChunkChannel>(10'000);
    std::vector<ChunkPointer> chunks;
    std::vector<Finish> finishes;
    bool startFails = false;
    int startCount = 0;
};

// The real store over an in-memory domain, with a save that can be held or made to fail.
class ScriptedCalibrationStore final : public MicrophoneCalibrationStoring {
public:
    QCoro::Task<std::optional<VantroDistanceGateProfile>> profile(VantroInputDeviceIdentity device) override
    {
        return inner.profile(std::move(device));
    }

    QCoro::Task<> save(VantroDistanceGateProfile profile) override
    {
        // The order matters: a held save is counted already, and a failing one throws before the
        // inner store is touched, so an earlier profile stays as it was.
        ++saveCount;
        if (saveGate)
            co_await saveGate->wait();
        if (saveFails)
            throw std::runtime_error("the domain refused the write");
        co_await inner.save(std::move(profile));
    }

    QCoro::Task<> removeProfile(VantroInputDeviceIdentity device) override
    {
        return inner.removeProfile(std::move(device));
    }

    InMemoryUserDefaults defaults;
    // Built from `defaults`, which therefore has to be declared first.
    UserDefaultsMicrophoneCalibrationStore inner { defaults };
    bool saveFails = false;
    test::Gate* saveGate = nullptr;
    int saveCount = 0;
};

// 2 s of a quiet room followed by 5 s of clear near speech, as one buffer.
QByteArray quietThenSpeech()
{
    // A window is 640 bytes, so 100 of them make 64,000 bytes and 250 make 160,000, the sizes of
    // the service's two buffers.
    return test::repeated(test::constantWindow(10), 100) + test::repeated(test::sineWindow(1000, 16384), 250);
}

class VantroMicrophoneCalibrationServiceTest : public testing::Test {
protected:
    static constexpr Clock::Duration timeout = 30s;

    VantroMicrophoneCalibrationServiceTest() { source = std::make_shared<FakePCM16AudioSource>(); }

    MicrophoneCalibrationProgressHandler recorder()
    {
        // Stores the phase before calling onPhase, so a hook sees it counted in `phases`. The body
        // never suspends, so the hook runs to its end in one go.
        return [this](Phase phase) -> QCoro::Task<> {
            phases.push_back(phase);
            if (onPhase)
                onPhase(phase);
            co_return;
        };
    }

    QCoro::Task<VantroDistanceGateProfile> calibrate() { return service.calibrate(recorder()); }

    // Drives the task to its end and gives the failure code, or nullopt if it succeeded. An
    // exception of another type is not caught here and fails the test, so a raw store or audio
    // error cannot pass for a calibration failure.
    std::optional<Code> failureOf(QCoro::Task<VantroDistanceGateProfile> task)
    {
        try {
            test::runUntilFinished(std::move(task));
        } catch (const MicrophoneCalibrationFailure& failure) {
            return failure.code();
        }
        return std::nullopt;
    }

    Phase status() { return test::runUntilFinished(service.status()); }

    std::optional<VantroDistanceGateProfile> stored()
    {
        return test::runUntilFinished(store->inner.profile(device));
    }

    const VantroInputDeviceIdentity device { "usb-mic", "USB Mic" };
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(9, 15, 0, 500), QTimeZone::utc());
    std::shared_ptr<ScriptedInputDeviceProvider> provider = std::make_shared<ScriptedInputDeviceProvider>();
    std::shared_ptr<ScriptedCalibrationStore> store = std::make_shared<ScriptedCalibrationStore>();
    std::shared_ptr<FakeContinuousClock> clock = std::make_shared<FakeContinuousClock>();
    std::shared_ptr<FakePCM16AudioSource> source;
    int sourcesMade = 0;
    std::vector<Phase> phases;
    std::function<void(const Phase&)> onPhase;

    // Declared last, so it is built after the members it receives and destroyed before them. The
    // factory reads `source` at the time of the call, which lets a test put in a fresh source for
    // its next run.
    VantroMicrophoneCalibrationService service { provider, store,
        [this] {
            ++sourcesMade;
            return source;
        },
        [this] { return now; }, timeout, clock };
};

TEST_F(VantroMicrophoneCalibrationServiceTest, QuietThenSpeechReachesReadyPhaseByPhase)
{
    source->offerInChunks(quietThenSpeech(), 3200);
    // 224,000 bytes in chunks of 3200 make 70: 20 for quiet and 50 for speech.
    ASSERT_EQ(source->chunks.size(), 70u);
    // Each chunk is cleared as soon as it has been copied: when a phase is published, the
    // chunks taken so far are empty and the ones after them still hold their audio.
    onPhase = [this](const Phase& phase) {
        // The phase is turned back into bytes taken: quiet at 0.05 is 3200 bytes or one chunk,
        // speech at 0 is 64,000 or 20. The starting value stands for ready, when all 70 are taken.
        double consumedBytes = 224'000;
        if (phase.kind() == Phase::Kind::samplingQuiet)
            consumedBytes = phase.progress() * 64'000;
        else if (phase.kind() == Phase::Kind::samplingSpeech)
            consumedBytes = 64'000 + phase.progress() * 160'000;
        // Rounds, because progress is a quotient and multiplying it back can miss the whole number
        // slightly; cutting off could then lose a chunk.
        const auto taken = static_cast<std::size_t>(std::lround(consumedBytes / 3200));
        for (std::size_t i = 0; i < source->chunks.size(); ++i)
            ASSERT_EQ(source->chunks[i]->isEmpty(), i < taken)
                << "chunk " << i << " at phase " << phases.size();
    };

    const VantroDistanceGateProfile profile = test::runUntilFinished(calibrate());

    std::vector<Phase> expected;
    // The first phase comes before any chunk, and the 20th chunk fills the quiet buffer, so
    // progress ends at 19/20 and 1 is not published.
    for (int k = 0; k < 20; ++k)
        expected.push_back(Phase::samplingQuiet(static_cast<double>(k * 3200) / 64000.0, "USB Mic"));
    // Speech at 0 is expected twice: here for the change of buffer, and as k = 0 below for the
    // progress after the 20th chunk, which left nothing over for speech.
    expected.push_back(Phase::samplingSpeech(0, "USB Mic"));
    for (int k = 0; k < 50; ++k)
        expected.push_back(Phase::samplingSpeech(static_cast<double>(k * 3200) / 160000.0, "USB Mic"));
    expected.push_back(Phase::ready("USB Mic", now));
    EXPECT_EQ(phases, expected);

    EXPECT_EQ(profile.device, device);
    EXPECT_EQ(profile.createdAt, now);
    // The speech windows are all alike, so their percentile equals the level of one window
    // exactly.
    EXPECT_EQ(
        profile.speechP20DBFS, VantroPCMWindowAnalyzer::analyze(test::sineWindow(1000, 16384)).levelDBFS);
    EXPECT_EQ(stored(), profile);
    for (const ChunkPointer& chunk : source->chunks)
        EXPECT_TRUE(chunk->isEmpty());
    EXPECT_EQ(source->finishes, std::vector { FakePCM16AudioSource::Finish::normally });
    test::runOneTurn(); // the cancelled watchdog wakes and disarms its alarm
    EXPECT_EQ(clock->pendingAlarmCount(), 0u) << "the watchdog outlived the calibration";
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.currentPhase(), Phase::ready("USB Mic", now));
    EXPECT_EQ(status(), Phase::ready("USB Mic", now));

    test::runUntilFinished(service.invalidateCurrentProfile());
    EXPECT_EQ(status(), Phase::required("USB Mic"));
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(VantroMicrophoneCalibrationServiceTest, AChunkAcrossTheQuietBoundarySplitsBetweenTheBuffers)
{
    // Ten chunks of 6000 bytes leave 4000 bytes of quiet; the eleventh puts 2000 into speech.
    // Audio beyond both buffers is dropped.
    source->offerInChunks(quietThenSpeech() + QByteArray(12'000, '\x11'), 6000);
    const VantroDistanceGateProfile profile = test::runUntilFinished(calibrate());

    // Up to index 10, phase k is published after k chunks, as phase 0 precedes the first. The
    // indexes below need at least 14 entries, hence the ASSERT.
    ASSERT_GE(phases.size(), 14u);
    EXPECT_EQ(phases[10], Phase::samplingQuiet(60000.0 / 64000.0, "USB Mic"));
    EXPECT_EQ(phases[11], Phase::samplingSpeech(0, "USB Mic"));
    EXPECT_EQ(phases[12], Phase::samplingSpeech(2000.0 / 160000.0, "USB Mic"));
    // Each further chunk adds 6000 bytes. After 37 chunks speech holds 158,000, so only the first
    // 2000 bytes of the 38th fit, and they fill the buffer.
    EXPECT_EQ(phases[13], Phase::samplingSpeech(8000.0 / 160000.0, "USB Mic"));
    // The chunk that fills the speech buffer publishes nothing; ready follows.
    EXPECT_EQ(phases[phases.size() - 2], Phase::samplingSpeech(158000.0 / 160000.0, "USB Mic"));
    EXPECT_EQ(phases.back(), Phase::ready("USB Mic", now));
    for (const Phase& phase : phases) {
        if (phase.kind() != Phase::Kind::ready) {
            EXPECT_LT(phase.progress(), 1);
        }
    }
    EXPECT_EQ(stored(), profile);
}

TEST_F(VantroMicrophoneCalibrationServiceTest, ASecondCalibrationIsRefusedWhileOneRuns)
{
    auto running = calibrate();
    ASSERT_TRUE(test::runUntil([&] { return source->startCount == 1; }));
    ASSERT_EQ(phases, std::vector { Phase::samplingQuiet(0, "USB Mic") });

    EXPECT_EQ(failureOf(calibrate()), Code::alreadyRunning);
    EXPECT_EQ(phases.size(), 1u) << "the refused call published a phase";
    EXPECT_EQ(sourcesMade, 1);
    EXPECT_EQ(service.currentPhase(), Phase::samplingQuiet(0, "USB Mic"));
    EXPECT_EQ(status(), Phase::samplingQuiet(0, "USB Mic")) << "a running calibration answers its phase";

    source->offerInChunks(quietThenSpeech(), 3200);
    EXPECT_EQ(test::runUntilFinished(std::move(running)).createdAt, now);
    EXPECT_EQ(phases.back(), Phase::ready("USB Mic", now));
}

TEST_F(VantroMicrophoneCalibrationServiceTest, WithoutAReadableDeviceNothingStarts)
{
    // Goes straight to the inner store, so the device has a valid profile and the failure below is
    // owed to the device alone.
    test::runUntilFinished(
        store->inner.save(VantroDistanceGateProfile { device, -50, -30, -34, -36, now, 1 }));
    provider->device.reset();

    EXPECT_EQ(status(), Phase::failed(Code::inputDeviceUnavailable));
    test::runUntilFinished(service.invalidateCurrentProfile());
    EXPECT_TRUE(store->defaults.data(UserDefaultsMicrophoneCalibrationStore::storageKey(device)))
        << "invalidating without a device removed a profile";

    EXPECT_EQ(failureOf(calibrate()), Code::inputDeviceUnavailable);
    // Unlike the failures that come once sampling has begun, this one publishes no phase, not even
    // a failed one.
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(sourcesMade, 0);
    EXPECT_FALSE(service.isRunning());

    provider->device = device;
    EXPECT_EQ(status(), Phase::ready("USB Mic", now));
}

TEST_F(VantroMicrophoneCalibrationServiceTest, TheDefaultDeviceChangingDuringCalibration)
{
    // Device reads: 0 at the start, 1 to 70 before each chunk, 71 after the last one.
    struct Case {
        const char* name;
        // The first read that is answered with `device` below. 6 is the read before the sixth
        // chunk, with five taken; 71 comes after the last chunk but before the profile is saved.
        int fromCall;
        std::optional<VantroInputDeviceIdentity> device;
        // Absent when the run must succeed. A new name alone does not count as a change of device,
        // since the uid decides.
        std::optional<Code> failure;
    };
    const Case cases[] = {
        { "another device mid-way", 6, VantroInputDeviceIdentity { "usb-headset", "USB Mic" },
            Code::inputDeviceChanged },
        { "the same device renamed", 6, VantroInputDeviceIdentity { "usb-mic", "Renamed Mic" },
            std::nullopt },
        { "no device mid-way", 6, std::nullopt, Code::inputDeviceUnavailable },
        { "another device after the last chunk", 71, VantroInputDeviceIdentity { "usb-headset", "X" },
            Code::inputDeviceChanged },
        { "no device after the last chunk", 71, std::nullopt, Code::inputDeviceUnavailable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_shared<FakePCM16AudioSource>();
        source->offerInChunks(quietThenSpeech(), 3200);
        phases.clear();
        store->defaults.removeAll();
        // Keeps its own count from 0, because the provider's counter runs on from row to row. The
        // case is captured by copy, as the script stays in the provider after the loop variable is
        // gone.
        provider->script = [this, c, calls = 0](int) mutable -> std::optional<VantroInputDeviceIdentity> {
            return calls++ < c.fromCall ? std::optional(device) : c.device;
        };

        const std::optional<Code> failure = failureOf(calibrate());
        EXPECT_EQ(failure, c.failure);
        if (c.failure) {
            EXPECT_EQ(phases.back(), Phase::failed(*c.failure));
            EXPECT_EQ(stored(), std::nullopt) << "a failed calibration wrote a profile";
            EXPECT_EQ(source->finishes.back(), FakePCM16AudioSource::Finish::cancelled);
        } else {
            // The profile keeps the name the calibration started with.
            EXPECT_EQ(phases.back(), Phase::ready("USB Mic", now));
            ASSERT_TRUE(stored());
            EXPECT_EQ(stored()->device, device);
        }
        EXPECT_FALSE(service.isRunning());
    }
}

TEST_F(VantroMicrophoneCalibrationServiceTest, TheWatchdogEndsAStalledCalibration)
{
    source->offerInChunks(quietThenSpeech().first(32'000), 3200);
    auto running = calibrate();
    // One phase before the first chunk and one for each of the ten chunks: 32,000 bytes, half of
    // the quiet buffer. After that no audio comes.
    ASSERT_TRUE(test::runUntil([&] { return phases.size() == 11; }));
    test::runOneTurn();

    clock->advance(timeout - 1ns);
    test::runOneTurn();
    EXPECT_TRUE(service.isRunning());
    EXPECT_TRUE(source->finishes.empty());

    clock->advance(1ns);
    EXPECT_EQ(source->finishes, std::vector { FakePCM16AudioSource::Finish::cancelled });
    // Running out of time has no code of its own here and is reported as invalidPCM.
    EXPECT_EQ(failureOf(std::move(running)), Code::invalidPCM);
    EXPECT_EQ(phases.back(), Phase::failed(Code::invalidPCM));
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(status(), Phase::required("USB Mic"));
}

TEST_F(VantroMicrophoneCalibrationServiceTest, AWatchdogFiringAfterTheLastChunkChangesNothing)
{
    test::Gate saving;
    store->saveGate = &saving;
    source->offerInChunks(quietThenSpeech(), 3200);
    auto running = calibrate();
    ASSERT_TRUE(test::runUntil([&] { return saving.waitingCount() == 1; }));

    clock->advance(timeout);
    // The sole entry is the watchdog's, so the source is not finished normally before the save.
    // The cancellation comes too late to matter: once the gate opens, the run still ends as ready.
    EXPECT_EQ(source->finishes, std::vector { FakePCM16AudioSource::Finish::cancelled });
    saving.open();
    EXPECT_EQ(test::runUntilFinished(std::move(running)).createdAt, now);
    EXPECT_EQ(phases.back(), Phase::ready("USB Mic", now));
    EXPECT_TRUE(stored());
}

TEST_F(VantroMicrophoneCalibrationServiceTest, AStoreThatCannotSaveFailsTheCalibration)
{
    const QDateTime earlier = now.addDays(-3);
    // Saved through the inner store, so saveCount stays 0 and the count of 1 below is the
    // calibration's own attempt.
    test::runUntilFinished(
        store->inner.save(VantroDistanceGateProfile { device, -50, -30, -34, -36, earlier, 1 }));
    store->saveFails = true;
    source->offerInChunks(quietThenSpeech(), 3200);

    // The store's runtime_error does not reach the caller; it comes out as invalidPCM.
    EXPECT_EQ(failureOf(calibrate()), Code::invalidPCM);
    EXPECT_EQ(store->saveCount, 1);
    EXPECT_EQ(phases.back(), Phase::failed(Code::invalidPCM));
    // All the audio arrived, yet a run that could not save finishes its source as cancelled and
    // not normally.
    EXPECT_EQ(source->finishes, std::vector { FakePCM16AudioSource::Finish::cancelled });
    EXPECT_EQ(status(), Phase::ready("USB Mic", earlier)) << "the earlier profile must stay";
}

TEST_F(VantroMicrophoneCalibrationServiceTest, FailuresOfTheAudioAndThePolicy)
{
    struct Case {
        const char* name;
        std::function<void(FakePCM16AudioSource&)> arrange;
        Code failure;
    };
    const Case cases[] = {
        { "odd-length chunk",
            [](FakePCM16AudioSource& s) {
                // Three good chunks go first, so the bad one arrives in mid-run. 3201 bytes cannot
                // be whole 16-bit samples.
                s.offerInChunks(quietThenSpeech().first(9600), 3200);
                s.offer(QByteArray(3201, '\x05'));
            },
            Code::invalidPCM },
        { "empty chunk",
            [](FakePCM16AudioSource& s) {
                s.offerInChunks(quietThenSpeech().first(9600), 3200);
                s.offer(QByteArray());
            },
            Code::invalidPCM },
        { "stream ends after 1.5 s",
            [](FakePCM16AudioSource& s) {
                s.offerInChunks(quietThenSpeech().first(48'000), 3200);
                // Ends the channel directly and not through finish(), so `finishes` gets no entry
                // and the one checked below is the service's.
                s.channel->finish();
            },
            Code::invalidPCM },
        { "stream fails",
            [](FakePCM16AudioSource& s) {
                s.offerInChunks(quietThenSpeech().first(9600), 3200);
                s.channel->finish(std::make_exception_ptr(
                    AudioCaptureError(AudioCaptureError::Code::frameBufferOverflow)));
            },
            Code::invalidPCM },
        { "source does not start", [](FakePCM16AudioSource& s) { s.startFails = true; }, Code::invalidPCM },
        { "silence instead of speech",
            [](FakePCM16AudioSource& s) {
                // 350 windows are the full 224,000 bytes, so this run fails on what the audio
                // holds and not on its length.
                s.offerInChunks(test::repeated(test::constantWindow(10), 350), 3200);
            },
            Code::insufficientSpeech },
        { "speech too close to the room",
            [](FakePCM16AudioSource& s) {
                s.offerInChunks(test::repeated(test::constantWindow(1000), 100)
                        + test::repeated(test::sineWindow(1000, 3000), 250),
                    3200);
            },
            Code::insufficientSignalToNoise },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_shared<FakePCM16AudioSource>();
        phases.clear();
        c.arrange(*source);

        EXPECT_EQ(failureOf(calibrate()), c.failure);
        // Even a source that does not start leaves two phases, as sampling is announced before the
        // source is started.
        ASSERT_GE(phases.size(), 2u);
        EXPECT_EQ(phases.front(), Phase::samplingQuiet(0, "USB Mic"));
        EXPECT_EQ(phases.back(), Phase::failed(c.failure));
        EXPECT_EQ(service.currentPhase(), Phase::failed(c.failure));
        // The service has to call finish() even when start() threw, or `finishes` would be empty
        // here.
        EXPECT_EQ(source->finishes.back(), FakePCM16AudioSource::Finish::cancelled);
        // Every chunk the calibration took is cleared, the refused one included.
        for (const ChunkPointer& chunk : source->chunks)
            EXPECT_TRUE(chunk->isEmpty());
        EXPECT_FALSE(service.isRunning());
        EXPECT_EQ(stored(), std::nullopt);
        test::runOneTurn();
        EXPECT_EQ(clock->pendingAlarmCount(), 0u);
        // Once it has ended, status() reads the device and the store again.
        EXPECT_EQ(status(), Phase::required("USB Mic"));
    }
}

} // namespace
} // namespace vantro
