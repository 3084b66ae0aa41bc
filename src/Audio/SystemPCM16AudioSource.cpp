/*
 * Starts a recording session whose sink converts input to PCM chunks, and returns the reading end
 * of the channel that sink fills. The channel is sized from the input format, which is known only
 * once the session calls the sink factory.
 */
#include "Audio/SystemPCM16AudioSource.h"

#include "Audio/SystemPCM16AudioPipeline.h"
#include "Support/CancellationError.h"

#include <algorithm>
#include <cmath>

namespace vantro {

SystemPCM16AudioSource::SystemPCM16AudioSource(
    std::shared_ptr<const VantroInputDeviceProviding> deviceProvider, AudioInputEngineFactory engineFactory,
    std::shared_ptr<Worker> worker)
    : m_session(std::move(deviceProvider), std::move(engineFactory), std::move(worker), tapFramesPerBuffer)
{
}

SystemPCM16AudioSource::~SystemPCM16AudioSource() = default;

std::size_t SystemPCM16AudioSource::chunkBufferCapacity(const AudioFormat& format)
{
    // The floor of 1 keeps a format without a rate from dividing by zero. At 48000 Hz a second
    // takes ceil(46.875) = 47 buffers; each converts to about 683 bytes, which is one chunk, so
    // the capacity is 47.
    const double rate = std::max(format.sampleRate, 1);
    const double buffersPerSecond = std::ceil(rate / static_cast<double>(tapFramesPerBuffer));
    const double convertedBytesPerBuffer
        = static_cast<double>(tapFramesPerBuffer) * PCMConverter::outputSampleRate / rate * 2;
    const double chunksPerBuffer = std::max(
        1.0, std::ceil(convertedBytesPerBuffer / static_cast<double>(PCMConverter::maximumChunkBytes)));
    return static_cast<std::size_t>(buffersPerSecond * chunksPerBuffer);
}

QCoro::Task<std::shared_ptr<PCM16ChunkStream>> SystemPCM16AudioSource::start()
{
    // A shared holder carries the stream out of the factory, which fills it during the session's
    // start.
    auto stream = std::make_shared<std::shared_ptr<PCM16ChunkStream>>();
    RecordingSession::SinkFactory makeSink
        = [stream](
              const VantroInputDeviceIdentity&, const AudioFormat& format) -> std::shared_ptr<RecordingSink> {
        auto converter = std::make_unique<PCMConverter>(format);
        auto channel = std::make_shared<PCM16ChunkChannel>(chunkBufferCapacity(format));
        *stream = std::make_shared<PCM16ChunkStream>(channel);
        return std::make_shared<SystemPCM16AudioPipeline>(std::move(converter), channel);
    };
    co_await m_session.start(std::nullopt, std::move(makeSink));
    co_return std::shared_ptr<PCM16ChunkStream>(*stream);
}

void SystemPCM16AudioSource::finish(std::exception_ptr error)
{
    m_session.finish(std::move(error));
}

} // namespace vantro
