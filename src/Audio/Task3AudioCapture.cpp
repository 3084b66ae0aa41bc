/*
 * Records the default input as a stream of PCM frames by way of a recording session. preflight()
 * notes the current device's uid, and start() passes that uid on together with a factory that
 * builds the converter, the channel, its reader and the pipeline feeding it. The caller gets the
 * reader, while stop() and cancel() act on the session.
 */
#include "Audio/Task3AudioCapture.h"

#include "Audio/Task3AudioCapturePipeline.h"
#include "Audio/Task3AudioFrameStream.h"
#include "Audio/Task3PCMConverter.h"

namespace vantro {

Task3AudioCapture::Task3AudioCapture(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
    AudioInputEngineFactory engineFactory, std::shared_ptr<const MonotonicClock> clock,
    std::shared_ptr<Worker> worker)
    : m_deviceProvider(deviceProvider)
    , m_clock(std::move(clock))
    , m_session(std::move(deviceProvider), std::move(engineFactory), std::move(worker), tapFramesPerBuffer)
{
}

Task3AudioCapture::~Task3AudioCapture() = default;

QCoro::Task<> Task3AudioCapture::preflight()
{
    const auto preflightDeviceUID = m_preflightDeviceUID; // the capture may go while this waits
    const VantroInputDeviceIdentity device = co_await m_session.currentDevice();
    *preflightDeviceUID = device.uid;
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> Task3AudioCapture::start()
{
    return start(DictationAudioLevelHandler());
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> Task3AudioCapture::start(
    DictationAudioLevelHandler onAudioLevel)
{
    auto stream = std::make_shared<std::shared_ptr<Task3AudioFrameStream>>();
    // The factory captures its own references to the provider and the clock instead of reaching
    // through this.
    RecordingSession::SinkFactory makeSink
        = [stream, onAudioLevel = std::move(onAudioLevel), deviceProvider = m_deviceProvider,
              clock = m_clock](const VantroInputDeviceIdentity& device,
              const AudioFormat& format) -> std::shared_ptr<RecordingSink> {
        auto converter = std::make_unique<Task3PCMConverter>(format);
        // Pipeline and reader share this channel. Its 16 frames of 100 ms let the reader fall 1.6
        // s behind.
        auto channel = std::make_shared<Task3AudioFrameChannel>(frameBufferCapacity);
        *stream = std::make_shared<Task3AudioFrameStream>(channel);
        return std::make_shared<Task3AudioCapturePipeline>(
            std::move(converter), channel, onAudioLevel, deviceProvider, device, clock);
    };
    co_await m_session.start(*m_preflightDeviceUID, std::move(makeSink));
    co_return std::shared_ptr<DictationAudioFrameStream>(*stream);
}

QCoro::Task<> Task3AudioCapture::stop()
{
    // A null exception marks a normal end, not a failure.
    m_session.finish(nullptr);
    co_return;
}

QCoro::Task<> Task3AudioCapture::cancel()
{
    m_session.cancel();
    co_return;
}

} // namespace vantro
