/*
 * Joins a recording session to a frame stream. preflight() notes the current device's UID; start()
 * gives the session that UID and a factory that builds the converter, channel, stream and pipeline
 * for the device and format it is called with. Without an earlier preflight() the UID passed on is
 * an empty optional.
 */
#include "Audio/AudioCapture.h"

#include "Audio/AudioCapturePipeline.h"
#include "Audio/AudioFrameStream.h"
#include "Audio/PCMConverter.h"

namespace vantro {

// The provider is copied for the member first and moved into the session last, which follows the
// declaration order of the members.
AudioCapture::AudioCapture(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
    AudioInputEngineFactory engineFactory, std::shared_ptr<const MonotonicClock> clock,
    std::shared_ptr<Worker> worker, Expectation expectation)
    : m_deviceProvider(deviceProvider)
    , m_clock(std::move(clock))
    , m_expectation(expectation)
    , m_session(std::move(deviceProvider), std::move(engineFactory), std::move(worker), tapFramesPerBuffer)
{
}

AudioCapture::~AudioCapture() = default;

QCoro::Task<> AudioCapture::preflight()
{
    const auto preflightDeviceUID = m_preflightDeviceUID; // the capture may go while this waits
    const VantroInputDeviceIdentity device = co_await m_session.currentDevice();
    *preflightDeviceUID = device.uid;
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> AudioCapture::start()
{
    return start(DictationAudioLevelHandler());
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> AudioCapture::start(
    DictationAudioLevelHandler onAudioLevel)
{
    // A slot shared with the factory, which fills it; it is read only after the session has
    // started.
    auto stream = std::make_shared<std::shared_ptr<AudioFrameStream>>();
    RecordingSession::SinkFactory makeSink =
        [stream, onAudioLevel = std::move(onAudioLevel), deviceProvider = m_deviceProvider, clock = m_clock,
            voiceFloor = m_expectation == Expectation::voice ? std::optional(voiceFloorDBFS) : std::nullopt](
            const VantroInputDeviceIdentity& device,
            const AudioFormat& format) -> std::shared_ptr<RecordingSink> {
        auto converter = std::make_unique<PCMConverter>(format);
        // One channel with two ends: the pipeline writes and the stream reads. 16 frames of 100 ms
        // let the reader fall 1.6 s behind.
        auto channel = std::make_shared<AudioFrameChannel>(frameBufferCapacity);
        *stream = std::make_shared<AudioFrameStream>(channel);
        return std::make_shared<AudioCapturePipeline>(
            std::move(converter), channel, onAudioLevel, deviceProvider, device, clock, voiceFloor);
    };
    co_await m_session.start(*m_preflightDeviceUID, std::move(makeSink));
    co_return std::shared_ptr<DictationAudioFrameStream>(*stream);
}

QCoro::Task<> AudioCapture::stop()
{
    // Null means no error, the case in which the pipeline's finish() flushes its last partial
    // frame.
    m_session.finish(nullptr);
    co_return;
}

QCoro::Task<> AudioCapture::cancel()
{
    m_session.cancel();
    co_return;
}

} // namespace vantro
