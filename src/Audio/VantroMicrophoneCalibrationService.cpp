/*
 * Runs a microphone calibration as a chain of coroutines: the public calibrate() admits one run
 * and owns the two sample buffers, the private overload makes the source and publishes the first
 * and last phases, and measure() fills the buffers and saves the derived profile. Failures travel
 * up as exceptions to the public calibrate(), which ends the source, publishes the failed phase,
 * cleans up and throws a MicrophoneCalibrationFailure. m_isRunning guards the run, and
 * m_currentPhase lets status() answer from it without asking the device or the store.
 */
#include "Audio/VantroMicrophoneCalibrationService.h"

#include "Audio/MicrophoneCalibrationFailure.h"
#include "Audio/MicrophoneCalibrationStoring.h"
#include "Audio/VantroCalibrationPolicy.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Audio/MicrophoneCalibrationStoring.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/ContinuousClock.h"
#include "Support/SecureZero.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

namespace vantro {

namespace {
using Code = MicrophoneCalibrationFailure::Code;

[[noreturn]] void fail(Code code)
{
    throw MicrophoneCalibrationFailure(code);
}

void zeroAndRelease(std::vector<char>& buffer)
{
    // Zeroing size() bytes covers all that was written, because the buffers only ever grow.
    // Swapping with an empty vector then gives up the memory, which clear() would keep.
    secureZero(buffer.data(), buffer.size());
    std::vector<char>().swap(buffer);
}

// Appends up to `limit` bytes in all to `buffer`; answers how many of `bytes` it took.
std::size_t appendUpTo(std::vector<char>& buffer, std::size_t limit, const char* bytes, std::size_t size)
{
    // The subtraction cannot wrap around: this function is the only one that fills the buffers,
    // and it never takes them past their limit.
    const std::size_t taken = std::min(size, limit - buffer.size());
    buffer.insert(buffer.end(), bytes, bytes + taken);
    return taken;
}
} // namespace

VantroMicrophoneCalibrationService::VantroMicrophoneCalibrationService(
    std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
    std::shared_ptr<MicrophoneCalibrationStoring> store, PCM16AudioSourceFactory sourceFactory,
    std::function<QDateTime()> now, Clock::Duration calibrationTimeout,
    std::shared_ptr<ContinuousClock> clock)
    : m_deviceProvider(std::move(deviceProvider))
    , m_store(std::move(store))
    , m_sourceFactory(std::move(sourceFactory))
    , m_now(std::move(now))
    , m_calibrationTimeout(calibrationTimeout)
    , m_clock(std::move(clock))
{
}

VantroMicrophoneCalibrationService::~VantroMicrophoneCalibrationService()
{
    m_watchdog.cancel();
}

QCoro::Task<MicrophoneCalibrationPhase> VantroMicrophoneCalibrationService::status()
{
    // Before the first phase of the first run there is nothing to report, so the answer comes from
    // the device and the store.
    if (m_isRunning && m_currentPhase) {
        MicrophoneCalibrationPhase phase = *m_currentPhase;
        co_return phase;
    }
    std::optional<VantroInputDeviceIdentity> current;
    try {
        current = m_deviceProvider->currentInputDevice();
    } catch (...) {
    }
    // A failed lookup is answered as a phase, not thrown.
    if (!current)
        co_return MicrophoneCalibrationPhase::failed(Code::inputDeviceUnavailable);
    const VantroInputDeviceIdentity device = *current;
    const std::optional<VantroDistanceGateProfile> profile = co_await m_store->profile(device);
    if (!profile)
        co_return MicrophoneCalibrationPhase::required(device.displayName);
    co_return MicrophoneCalibrationPhase::ready(device.displayName, profile->createdAt);
}

QCoro::Task<> VantroMicrophoneCalibrationService::invalidateCurrentProfile()
{
    std::optional<VantroInputDeviceIdentity> device;
    try {
        device = m_deviceProvider->currentInputDevice();
    } catch (...) {
    }
    // With no current device there is no profile to pick, so the call ends quietly.
    if (device)
        co_await m_store->removeProfile(*device);
}

QCoro::Task<VantroDistanceGateProfile> VantroMicrophoneCalibrationService::calibrate(
    MicrophoneCalibrationProgressHandler onProgress)
{
    if (m_isRunning)
        fail(Code::alreadyRunning);
    // Set before the first suspension, so that a second call made while this one waits is refused.
    // From here on, every way out must reset it.
    m_isRunning = true;

    VantroInputDeviceIdentity device;
    try {
        device = m_deviceProvider->currentInputDevice();
    } catch (...) {
        m_isRunning = false;
        fail(Code::inputDeviceUnavailable);
    }

    // Reserved to their final size, so appending never reallocates and leaves no copy behind.
    std::vector<char> quiet;
    std::vector<char> speech;
    quiet.reserve(quietBufferBytes);
    speech.reserve(speechBufferBytes);

    std::shared_ptr<PCM16AudioSourcing> source;
    // attempt() turns an exception into a value. The failure path below has to await publish(),
    // and co_await is not allowed inside a catch handler.
    QCoro::Task<Attempt<VantroDistanceGateProfile>> calibrating
        = attempt(calibrate(onProgress, source, device, quiet, speech));
    const Attempt<VantroDistanceGateProfile> profile = co_await std::move(calibrating);
    if (!profile.failed()) {
        endCalibration(quiet, speech);
        VantroDistanceGateProfile made = profile.value();
        co_return made;
    }

    m_watchdog.cancel();
    // The source is still null when the factory threw or returned nothing.
    if (source)
        source->finish(std::make_exception_ptr(CancellationError()));
    // Anything but a calibration failure (the source, the stream, the watchdog's
    // cancellation, the store) reaches the caller as invalid audio.
    const auto* calibrationFailure = profile.error<MicrophoneCalibrationFailure>();
    const Code failure = calibrationFailure ? calibrationFailure->code() : Code::invalidPCM;
    // The failure is what the caller needs; a progress handler that throws adds nothing.
    QCoro::Task<Attempt<void>> publishing
        = attempt(publish(onProgress, MicrophoneCalibrationPhase::failed(failure)));
    co_await std::move(publishing);
    // Runs only after the failed phase has been delivered, so a new calibration cannot start while
    // the handler is still working on it.
    endCalibration(quiet, speech);
    fail(failure);
}

QCoro::Task<VantroDistanceGateProfile> VantroMicrophoneCalibrationService::calibrate(
    MicrophoneCalibrationProgressHandler onProgress, std::shared_ptr<PCM16AudioSourcing>& source,
    VantroInputDeviceIdentity device, std::vector<char>& quiet, std::vector<char>& speech)
{
    // Stored through the caller's reference before any later step can throw, so that the caller
    // can end the source on failure.
    source = m_sourceFactory();
    QCoro::Task<> publishing
        = publish(onProgress, MicrophoneCalibrationPhase::samplingQuiet(0, device.displayName));
    co_await std::move(publishing);
    const VantroDistanceGateProfile profile = co_await measure(onProgress, source, device, quiet, speech);
    source->finish(nullptr);
    co_await publish(onProgress, MicrophoneCalibrationPhase::ready(device.displayName, profile.createdAt));
    co_return profile;
}

QCoro::Task<VantroDistanceGateProfile> VantroMicrophoneCalibrationService::measure(
    MicrophoneCalibrationProgressHandler onProgress, std::shared_ptr<PCM16AudioSourcing> source,
    VantroInputDeviceIdentity device, std::vector<char>& quiet, std::vector<char>& speech)
{
    if (!source)
        fail(Code::invalidPCM);
    std::shared_ptr<PCM16ChunkStream> stream = co_await source->start();
    // Started only once start() has returned, so the time spent starting the source does not count
    // towards the time-out.
    startWatchdog(source);

    // Ends when both buffers are exactly full or the stream ends early; the size check after the
    // loop tells the two apart.
    while (quiet.size() != quietBufferBytes || speech.size() != speechBufferBytes) {
        std::shared_ptr<VantroSensitivePCM16Chunk> chunk = co_await stream->next();
        if (!chunk)
            break;
        // Checked for every chunk before its bytes are used, so audio that arrives after a switch
        // to another device is not mixed in.
        verifyInputDevice(device);

        const std::size_t quietBefore = quiet.size();
        bool wellFormed = false;
        {
            // The lock covers only the copy and the clearing. It must be released before the
            // co_await calls below, which may suspend for any length of time.
            std::lock_guard lock(chunk->lock());
            const QByteArray& bytes = chunk->storageLocked();
            // A 16-bit sample takes two bytes, so an odd length means a broken chunk.
            wellFormed = !bytes.isEmpty() && bytes.size() % 2 == 0;
            if (wellFormed) {
                const auto size = static_cast<std::size_t>(bytes.size());
                // One chunk may straddle both phases: with 63,800 quiet bytes held, a 640-byte
                // chunk gives 200 to quiet and the other 440 to speech. Bytes beyond a full speech
                // buffer are dropped.
                const std::size_t intoQuiet = appendUpTo(quiet, quietBufferBytes, bytes.constData(), size);
                appendUpTo(speech, speechBufferBytes, bytes.constData() + intoQuiet, size - intoQuiet);
            }
            // Malformed chunks are cleared too, before the failure is thrown.
            chunk->clearLocked();
        }
        chunk.reset();
        if (!wellFormed)
            fail(Code::invalidPCM);

        // True only for the chunk that completes the quiet buffer, so the speech phase is
        // announced at 0 once, ahead of its first measured progress.
        if (quietBefore < quietBufferBytes && quiet.size() == quietBufferBytes) {
            QCoro::Task<> publishing
                = publish(onProgress, MicrophoneCalibrationPhase::samplingSpeech(0, device.displayName));
            co_await std::move(publishing);
        }
        if (quiet.size() == quietBufferBytes) {
            // A full speech buffer publishes no progress of 1; the next phase is ready or failed.
            if (speech.size() != speechBufferBytes) {
                const double progress
                    = static_cast<double>(speech.size()) / static_cast<double>(speechBufferBytes);
                co_await publish(
                    onProgress, MicrophoneCalibrationPhase::samplingSpeech(progress, device.displayName));
            }
        } else {
            // For example, 32,000 of 64,000 bytes, one second of audio, gives 0.5.
            const double progress = static_cast<double>(quiet.size()) / static_cast<double>(quietBufferBytes);
            co_await publish(
                onProgress, MicrophoneCalibrationPhase::samplingQuiet(progress, device.displayName));
        }
    }
    stream.reset();

    if (quiet.size() != quietBufferBytes || speech.size() != speechBufferBytes)
        fail(Code::invalidPCM);
    // The device may have changed while the last progress report was awaited, and the profile is
    // about to be stored under this device.
    verifyInputDevice(device);

    const QDateTime createdAt = m_now();
    VantroDistanceGateProfile profile = VantroCalibrationPolicy().makeProfile(device,
        QByteArrayView(quiet.data(), static_cast<qsizetype>(quiet.size())),
        QByteArrayView(speech.data(), static_cast<qsizetype>(speech.size())), createdAt);
    co_await m_store->save(profile);
    co_return profile;
}

QCoro::Task<> VantroMicrophoneCalibrationService::publish(
    const MicrophoneCalibrationProgressHandler& onProgress, MicrophoneCalibrationPhase phase)
{
    // Recorded before the handler runs, so a status() call made from the handler already sees the
    // new phase.
    m_currentPhase = phase;
    if (onProgress) {
        QCoro::Task<> reporting = onProgress(std::move(phase));
        co_await std::move(reporting);
    }
}

void VantroMicrophoneCalibrationService::startWatchdog(std::shared_ptr<PCM16AudioSourcing> source)
{
    // Captures its own copies instead of this, so the coroutine does not depend on the service's
    // members. The copied pointer keeps the source alive while the watchdog waits.
    auto watchdog = [source = std::move(source), clock = m_clock, timeout = m_calibrationTimeout](
                        std::stop_token token) -> QCoro::Task<> {
        try {
            co_await sleepFor(timeout, token, *clock);
        } catch (const CancellationError&) {
            co_return;
        }
        // A stop requested just as the sleep ran out must still win, or a finished run's source
        // would be ended with an error.
        if (token.stop_requested())
            co_return;
        source->finish(std::make_exception_ptr(CancellationError()));
    };
    m_watchdog = spawn(std::move(watchdog));
}

void VantroMicrophoneCalibrationService::verifyInputDevice(
    const VantroInputDeviceIdentity& calibrationDevice) const
{
    VantroInputDeviceIdentity current;
    try {
        current = m_deviceProvider->currentInputDevice();
    } catch (...) {
        // A failed lookup is reported apart from a changed device.
        fail(Code::inputDeviceUnavailable);
    }
    // Only the identifier counts: a renamed device is the same device.
    if (current.uid != calibrationDevice.uid)
        fail(Code::inputDeviceChanged);
}

void VantroMicrophoneCalibrationService::endCalibration(std::vector<char>& quiet, std::vector<char>& speech)
{
    // The flag is reset last, since it is what admits the next run.
    m_watchdog.cancel();
    zeroAndRelease(quiet);
    zeroAndRelease(speech);
    m_isRunning = false;
}

} // namespace vantro
