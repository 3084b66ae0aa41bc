#include "Audio/Task3AudioCapture.h"

#include "Audio/Task3AudioCaptureError.h"
#include "Audio/Task3AudioCapturePipeline.h"
#include "Audio/Task3AudioFrameStream.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Support/CancellationError.h"

namespace vantro {

namespace {
[[noreturn]] void fail(Task3AudioCaptureError::Code code)
{
    throw Task3AudioCaptureError(code);
}
} // namespace

Task3AudioCapture::Task3AudioCapture(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
    AudioInputEngineFactory engineFactory, std::shared_ptr<const MonotonicClock> clock)
    : m_deviceProvider(std::move(deviceProvider))
    , m_engineFactory(std::move(engineFactory))
    , m_clock(std::move(clock))
{
}

Task3AudioCapture::~Task3AudioCapture()
{
    finish(std::make_exception_ptr(CancellationError()));
}

QCoro::Task<> Task3AudioCapture::preflight()
{
    VantroInputDeviceIdentity device;
    try {
        device = m_deviceProvider->currentInputDevice();
    } catch (...) {
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
    std::lock_guard lock(m_lock);
    m_preflightDeviceUID = device.uid;
    co_return;
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> Task3AudioCapture::start()
{
    return start(DictationAudioLevelHandler([](double) -> QCoro::Task<> { co_return; }));
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> Task3AudioCapture::start(DictationAudioLevelHandler onAudioLevel)
{
    std::optional<QString> expectedDeviceUID;
    std::uint64_t cancellationsAtStart = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_session)
            fail(Task3AudioCaptureError::Code::invalidState);
        expectedDeviceUID = m_preflightDeviceUID;
        cancellationsAtStart = m_cancellations;
    }
    VantroInputDeviceIdentity sessionDevice = inputDevice(expectedDeviceUID);

    // Access to the microphone means: the default input exists and opens.
    std::shared_ptr<AudioInputEngine> engine = m_engineFactory(sessionDevice.uid);
    if (!engine)
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    const std::optional<AudioFormat> inputFormat = engine->inputFormat();
    if (!inputFormat)
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    auto converter = std::make_unique<Task3PCMConverter>(*inputFormat);

    auto channel = std::make_shared<Task3AudioFrameChannel>(frameBufferCapacity);
    auto pipeline = std::make_shared<Task3AudioCapturePipeline>(std::move(converter), channel, std::move(onAudioLevel),
        m_deviceProvider, std::move(sessionDevice), m_clock);
    auto stream = std::make_shared<Task3AudioFrameStream>(channel);

    {
        std::unique_lock lock(m_lock);
        if (m_session) {
            lock.unlock();
            pipeline->finish(std::make_exception_ptr(Task3AudioCaptureError(Task3AudioCaptureError::Code::invalidState)));
            fail(Task3AudioCaptureError::Code::invalidState);
        }
        m_session = Session { engine, pipeline };
    }
    engine->installTap(tapFramesPerBuffer, [pipeline](const AudioPCMBuffer& buffer) { pipeline->consume(buffer); });

    std::weak_ptr<int> alive = m_alive;
    const bool started = co_await engine->start();

    if (alive.expired()) {
        // The capture is gone (its destructor ended the stream); make sure the input is off.
        engine->removeTap();
        engine->stop();
        throw CancellationError();
    }
    bool ours = false;
    bool cancelled = false;
    {
        std::lock_guard lock(m_lock);
        ours = m_session && m_session->pipeline == pipeline;
        cancelled = m_cancellations != cancellationsAtStart;
        if (ours && (!started || cancelled))
            m_session.reset();
    }
    if (!started) {
        // The input did not open; its own reason stays in its log.
        engine->removeTap();
        engine->stop();
        pipeline->finish(std::make_exception_ptr(Task3AudioCaptureError(Task3AudioCaptureError::Code::microphoneUnavailable)));
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
    if (cancelled) {
        // A cancel arrived while the input was opening. If it found this recording it has
        // already ended it; either way the input may have started after that, so stop it.
        engine->removeTap();
        engine->stop();
        pipeline->finish(std::make_exception_ptr(CancellationError()));
        throw CancellationError();
    }
    if (!ours) {
        // stop() ended this recording while the input was opening; the stream has
        // finished normally, and the input must not keep running.
        engine->removeTap();
        engine->stop();
    }
    co_return stream;
}

QCoro::Task<> Task3AudioCapture::stop()
{
    finish(nullptr);
    co_return;
}

QCoro::Task<> Task3AudioCapture::cancel()
{
    {
        std::lock_guard lock(m_lock);
        ++m_cancellations;
    }
    finish(std::make_exception_ptr(CancellationError()));
    co_return;
}

VantroInputDeviceIdentity Task3AudioCapture::inputDevice(const std::optional<QString>& expectedDeviceUID) const
{
    VantroInputDeviceIdentity device;
    try {
        device = m_deviceProvider->currentInputDevice();
    } catch (...) {
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
    if (expectedDeviceUID && *expectedDeviceUID != device.uid)
        fail(Task3AudioCaptureError::Code::inputDeviceChanged);
    return device;
}

void Task3AudioCapture::finish(std::exception_ptr error)
{
    std::optional<Session> session;
    {
        std::lock_guard lock(m_lock);
        session.swap(m_session);
    }
    if (session)
        endSession(std::move(*session), std::move(error));
}

void Task3AudioCapture::endSession(Session session, std::exception_ptr error)
{
    session.engine->removeTap();
    session.engine->stop();
    session.pipeline->finish(std::move(error));
}

} // namespace vantro
