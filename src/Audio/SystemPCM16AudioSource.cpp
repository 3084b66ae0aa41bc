#include "Audio/SystemPCM16AudioSource.h"

#include "Audio/SystemPCM16AudioPipeline.h"
#include "Audio/Task3AudioCaptureError.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Support/CancellationError.h"

#include <algorithm>
#include <cmath>

namespace vantro {

namespace {
[[noreturn]] void fail(Task3AudioCaptureError::Code code)
{
    throw Task3AudioCaptureError(code);
}

std::exception_ptr captureError(Task3AudioCaptureError::Code code)
{
    return std::make_exception_ptr(Task3AudioCaptureError(code));
}
} // namespace

SystemPCM16AudioSource::SystemPCM16AudioSource(
    std::shared_ptr<const VantroInputDeviceProviding> deviceProvider, AudioInputEngineFactory engineFactory)
    : m_deviceProvider(std::move(deviceProvider))
    , m_engineFactory(std::move(engineFactory))
{
}

SystemPCM16AudioSource::~SystemPCM16AudioSource()
{
    finish(std::make_exception_ptr(CancellationError()));
}

std::size_t SystemPCM16AudioSource::chunkBufferCapacity(const AudioFormat& format)
{
    const double rate = std::max(format.sampleRate, 1);
    const double buffersPerSecond = std::ceil(rate / static_cast<double>(tapFramesPerBuffer));
    const double convertedBytesPerBuffer
        = static_cast<double>(tapFramesPerBuffer) * Task3PCMConverter::outputSampleRate / rate * 2;
    const double chunksPerBuffer = std::max(
        1.0, std::ceil(convertedBytesPerBuffer / static_cast<double>(Task3PCMConverter::maximumChunkBytes)));
    return static_cast<std::size_t>(buffersPerSecond * chunksPerBuffer);
}

QCoro::Task<std::shared_ptr<VantroPCM16ChunkStream>> SystemPCM16AudioSource::start()
{
    {
        std::lock_guard lock(m_lock);
        if (m_session)
            fail(Task3AudioCaptureError::Code::invalidState);
    }

    // Access to the microphone means: the default input exists and opens.
    VantroInputDeviceIdentity device;
    try {
        device = m_deviceProvider->currentInputDevice();
    } catch (...) {
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
    std::shared_ptr<AudioInputEngine> engine = m_engineFactory(device.uid);
    if (!engine)
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    const std::optional<AudioFormat> inputFormat = engine->inputFormat();
    if (!inputFormat)
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    auto converter = std::make_unique<Task3PCMConverter>(*inputFormat);

    auto channel = std::make_shared<VantroPCM16ChunkChannel>(chunkBufferCapacity(*inputFormat));
    auto pipeline = std::make_shared<SystemPCM16AudioPipeline>(std::move(converter), channel);
    auto stream = std::make_shared<VantroPCM16ChunkStream>(channel);

    {
        std::unique_lock lock(m_lock);
        if (m_session) {
            // Another start won the race while this one was building.
            lock.unlock();
            pipeline->finish(captureError(Task3AudioCaptureError::Code::invalidState));
            fail(Task3AudioCaptureError::Code::invalidState);
        }
        m_session = Session { engine, pipeline };
    }
    engine->installTap(
        tapFramesPerBuffer, [pipeline](const AudioPCMBuffer& buffer) { pipeline->consume(buffer); });

    std::weak_ptr<int> alive = m_alive;
    const bool started = co_await engine->start();

    if (alive.expired()) {
        // The source is gone (its destructor ended the stream); make sure the input is off.
        engine->removeTap();
        engine->stop();
        throw CancellationError();
    }
    bool ours = false;
    {
        std::lock_guard lock(m_lock);
        ours = m_session && m_session->pipeline == pipeline;
        if (ours && !started)
            m_session.reset();
    }
    if (!started) {
        // The input did not open; its own reason stays in its log.
        engine->removeTap();
        engine->stop();
        pipeline->finish(captureError(Task3AudioCaptureError::Code::microphoneUnavailable));
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
    if (!ours) {
        // finish() ended this recording while the input was opening; the stream has ended
        // already, and the input must not keep running.
        engine->removeTap();
        engine->stop();
    }
    co_return stream;
}

void SystemPCM16AudioSource::finish(std::exception_ptr error)
{
    std::optional<Session> session;
    {
        std::lock_guard lock(m_lock);
        session.swap(m_session);
    }
    if (session)
        endSession(std::move(*session), std::move(error));
}

void SystemPCM16AudioSource::endSession(Session session, std::exception_ptr error)
{
    session.engine->removeTap();
    session.engine->stop();
    session.pipeline->finish(std::move(error));
}

} // namespace vantro
