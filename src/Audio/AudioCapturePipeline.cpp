/*
 * Turns input buffers into frames for a bounded channel. consume() checks the device and converts
 * the buffer, then for each chunk reports a level, listens for a voice and offers the completed
 * frames. The recording ends through finish(), an error, or a reader that has gone; each way sets
 * m_terminated, after which consume() and finish() do nothing. Both hold the lock that the private
 * steps rely on.
 */
#include "Audio/AudioCapturePipeline.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/AudioLevelMeter.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Support/MonotonicClock.h"
#include "Support/SecureZero.h"

namespace vantro {

namespace {
constexpr Clock::Duration levelReportInterval = std::chrono::milliseconds(50);

std::exception_ptr captureError(AudioCaptureError::Code code)
{
    return std::make_exception_ptr(AudioCaptureError(code));
}

// Zeroes every buffer of a batch when the batch goes, whether it was used up or abandoned
// half-way by an error or an ended stream.
class ZeroedBatch {
public:
    explicit ZeroedBatch(std::vector<QByteArray>& buffers)
        : m_buffers(buffers)
    {
    }
    ZeroedBatch(const ZeroedBatch&) = delete;
    ZeroedBatch& operator=(const ZeroedBatch&) = delete;
    ~ZeroedBatch()
    {
        for (QByteArray& buffer : m_buffers)
            secureZero(buffer);
    }

private:
    std::vector<QByteArray>& m_buffers;
};
} // namespace

// A floor of -50 dBFS becomes (-50 + 60) / 60, about 0.167. Without a floor the level stays empty
// and finish() skips the voice check.
AudioCapturePipeline::AudioCapturePipeline(std::unique_ptr<PCMConverter> converter,
    std::shared_ptr<AudioFrameChannel> continuation, DictationAudioLevelHandler audioLevelHandler,
    std::shared_ptr<const VantroInputDeviceProviding> deviceProvider, VantroInputDeviceIdentity sessionDevice,
    std::shared_ptr<const MonotonicClock> clock, std::optional<double> voiceFloorDBFS)
    : m_converter(std::move(converter))
    , m_continuation(std::move(continuation))
    , m_audioLevelHandler(std::move(audioLevelHandler))
    , m_deviceProvider(std::move(deviceProvider))
    , m_sessionDevice(std::move(sessionDevice))
    , m_clock(std::move(clock))
{
    // The meter's level is linear in dBFS from -60 (0) to 0 (1).
    if (voiceFloorDBFS)
        m_voiceFloorLevel = (*voiceFloorDBFS + 60.0) / 60.0;
}

void AudioCapturePipeline::consume(const AudioPCMBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_terminated)
        return;
    try {
        // Checked before converting, so a buffer that arrives after a device change is neither
        // metered nor framed.
        verifyInputDeviceHasNotChanged();
        for (const QByteArrayView chunk : m_converter->convert(buffer)) {
            emitAudioLevelIfNeeded(chunk);
            listenForVoice(chunk);
            std::vector<QByteArray> frames = m_frames.append(chunk);
            // Declared after the frames and so destroyed before them; an early return or an
            // exception still wipes those not yet handed on.
            const ZeroedBatch zeroFrames(frames);
            for (QByteArray& frame : frames) {
                if (!yield(std::move(frame)))
                    return;
            }
        }
    } catch (...) {
        // Errors end the stream here and do not escape into the audio input's callback.
        terminate(std::current_exception());
    }
}

void AudioCapturePipeline::finish(std::exception_ptr error)
{
    std::lock_guard lock(m_lock);
    if (m_terminated)
        return;
    if (error) {
        terminate(std::move(error));
        return;
    }
    // Tested before the flush, so the pending remainder is discarded; frames offered earlier are
    // already in the channel.
    if (m_voiceFloorLevel && !m_voiceHeard) {
        terminate(captureError(AudioCaptureError::Code::nearSpeechNotDetected));
        return;
    }
    QByteArray remainder = m_frames.finish();
    // When yield() refuses the remainder it has already settled how the stream ends, so the normal
    // ending must be skipped.
    if (!remainder.isEmpty() && !yield(std::move(remainder)))
        return;
    m_terminated = true;
    m_continuation->finish();
}

bool AudioCapturePipeline::isTerminated() const
{
    std::lock_guard lock(m_lock);
    return m_terminated;
}

void AudioCapturePipeline::verifyInputDeviceHasNotChanged()
{
    // Only the identifier counts: a renamed device is the same device.
    try {
        // A lookup that throws is swallowed below and counts as a changed device.
        if (m_deviceProvider->currentInputDevice().uid == m_sessionDevice.uid)
            return;
    } catch (...) {
    }
    throw AudioCaptureError(AudioCaptureError::Code::inputDeviceChanged);
}

// The handler runs with m_lock held, and that mutex is not recursive, so it must not call back
// into this pipeline.
void AudioCapturePipeline::emitAudioLevelIfNeeded(QByteArrayView chunk)
{
    const Clock::Instant uptime = m_clock->now();
    // The first chunk is always due. With chunks at 0, 30 and 60 ms, those at 0 and 60 are
    // reported and the next is due from 110.
    if (m_lastLevelEmissionUptime && uptime - *m_lastLevelEmissionUptime < levelReportInterval)
        return;
    m_lastLevelEmissionUptime = uptime;
    // On the audio thread: the handler posts the level on and returns at once.
    if (m_audioLevelHandler)
        m_audioLevelHandler(AudioLevelMeter::normalizedRMS(chunk));
}

void AudioCapturePipeline::listenForVoice(QByteArrayView chunk)
{
    // Once a chunk has been louder the answer stays true and measuring stops. A chunk exactly at
    // the floor does not count.
    if (m_voiceFloorLevel && !m_voiceHeard)
        m_voiceHeard = AudioLevelMeter::normalizedRMS(chunk) > *m_voiceFloorLevel;
}

bool AudioCapturePipeline::yield(QByteArray frame)
{
    switch (m_continuation->offer(std::move(frame))) {
    case AudioFrameChannel::OfferResult::accepted:
        return true;
    case AudioFrameChannel::OfferResult::dropped:
        terminate(captureError(AudioCaptureError::Code::frameBufferOverflow));
        return false;
    case AudioFrameChannel::OfferResult::terminated:
        // Nobody reads any more: stop quietly, the stream has already ended.
        m_terminated = true;
        // The channel is already closed, so only the pending bytes are dropped and finish() is not
        // called on it.
        m_frames.discard();
        return false;
    }
    return false;
}

void AudioCapturePipeline::terminate(std::exception_ptr error)
{
    if (m_terminated)
        return;
    // Set before the channel is finished, so a later call cannot end the stream twice or replace
    // its first error.
    m_terminated = true;
    m_frames.discard();
    m_continuation->finish(std::move(error));
}

} // namespace vantro
