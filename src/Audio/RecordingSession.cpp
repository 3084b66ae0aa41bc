#include "Audio/RecordingSession.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/RecordingSink.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Support/CancellationError.h"
#include "Support/Worker.h"

#include <cstdint>
#include <mutex>
#include <stop_token>

namespace vantro {

namespace {

[[noreturn]] void fail(AudioCaptureError::Code code)
{
    throw AudioCaptureError(code);
}

std::exception_ptr captureError(AudioCaptureError::Code code)
{
    return std::make_exception_ptr(AudioCaptureError(code));
}

VantroInputDeviceIdentity readDevice(const VantroInputDeviceProviding& provider)
{
    try {
        return provider.currentInputDevice();
    } catch (...) {
        fail(AudioCaptureError::Code::microphoneUnavailable);
    }
}

// What the worker hands back: the default device and its opened input.
struct OpenedInput {
    VantroInputDeviceIdentity device;
    std::shared_ptr<AudioInputEngine> engine;
    AudioFormat format;
};

// On the worker: reads the default device, checks it is the expected one and opens its input.
OpenedInput openDefaultInput(const VantroInputDeviceProviding& provider,
    const AudioInputEngineFactory& factory, const std::optional<QString>& expectedDeviceUID)
{
    OpenedInput input;
    input.device = readDevice(provider);
    if (expectedDeviceUID && *expectedDeviceUID != input.device.uid)
        fail(AudioCaptureError::Code::inputDeviceChanged);
    // Access to the microphone means: the default input exists and opens.
    input.engine = factory(input.device.uid);
    if (!input.engine)
        fail(AudioCaptureError::Code::microphoneUnavailable);
    const std::optional<AudioFormat> format = input.engine->inputFormat();
    if (!format)
        fail(AudioCaptureError::Code::microphoneUnavailable);
    input.format = *format;
    return input;
}

void turnOff(AudioInputEngine& engine)
{
    engine.removeTap();
    engine.stop();
}

} // namespace

struct RecordingSession::State {
    enum class Phase {
        idle,
        opening, // reading the device and opening its input, then building the sink
        recording, // the input is installed (and may still be starting)
    };

    std::shared_ptr<const VantroInputDeviceProviding> deviceProvider;
    AudioInputEngineFactory engineFactory;
    std::shared_ptr<Worker> worker;
    std::size_t tapFramesPerBuffer = 0;

    std::mutex lock; // a leaf: never held while calling the engine, the sink or the worker
    Phase phase = Phase::idle;
    std::uint64_t generation = 0; // one per start
    std::shared_ptr<AudioInputEngine> engine;
    std::shared_ptr<RecordingSink> sink;
    std::optional<std::exception_ptr> endedWhileOpening; // the first finish() while opening
    bool cancelledDuringStart = false;
    std::stop_source opening; // stopped by cancel(): the start stops waiting for the worker

    // Under `lock`: back to idle, if this is still the start that began `mine`.
    void settleIdle(std::uint64_t mine)
    {
        if (generation != mine)
            return;
        phase = Phase::idle;
        engine.reset();
        sink.reset();
    }

    // The start that begins now, and what tells it cancel() was called.
    struct Opening {
        std::uint64_t mine = 0;
        std::stop_token token;
    };

    // Claims the session for a new start; throws invalidState while it is not idle.
    Opening beginOpening()
    {
        std::lock_guard guard(lock);
        if (phase != Phase::idle)
            fail(AudioCaptureError::Code::invalidState);
        phase = Phase::opening;
        endedWhileOpening.reset();
        cancelledDuringStart = false;
        opening = std::stop_source();
        return { ++generation, opening.get_token() };
    }

    // Makes the opened input and its sink the recording, unless finish() ended the start
    // while it was opening: then the input never runs, the sink ends as it was asked to, and
    // the answer is false.
    bool enterRecording(
        std::uint64_t mine, const OpenedInput& opened, const std::shared_ptr<RecordingSink>& newSink)
    {
        std::unique_lock guard(lock);
        if (endedWhileOpening) {
            const std::exception_ptr error = *endedWhileOpening;
            settleIdle(mine);
            guard.unlock();
            newSink->finish(error);
            return false;
        }
        phase = Phase::recording;
        engine = opened.engine;
        sink = newSink;
        return true;
    }

    // After the input was asked to start: ends the recording if the input did not open or
    // a cancel or finish() arrived meanwhile, and throws what the start must report.
    void settleStarted(std::uint64_t mine, const std::shared_ptr<AudioInputEngine>& input,
        const std::shared_ptr<RecordingSink>& newSink, bool running)
    {
        bool ours = false;
        bool cancelled = false;
        {
            std::lock_guard guard(lock);
            ours = generation == mine && phase == Phase::recording && engine == input;
            cancelled = generation == mine && cancelledDuringStart;
            if (ours && (!running || cancelled))
                settleIdle(mine);
        }
        if (!running) {
            // The input did not open; its own reason stays in its log.
            turnOff(*input);
            newSink->finish(captureError(AudioCaptureError::Code::microphoneUnavailable));
            fail(AudioCaptureError::Code::microphoneUnavailable);
        }
        if (cancelled) {
            // A cancel arrived while the input was starting. If it found this recording it has
            // already ended it; either way the input may have started after that, so stop it.
            turnOff(*input);
            newSink->finish(std::make_exception_ptr(CancellationError()));
            throw CancellationError();
        }
        if (!ours) {
            // finish() ended this recording while the input was starting; the sink has ended
            // already, and the input must not keep running.
            turnOff(*input);
        }
    }
};

RecordingSession::RecordingSession(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
    AudioInputEngineFactory engineFactory, std::shared_ptr<Worker> worker, std::size_t tapFramesPerBuffer)
    : m_state(std::make_shared<State>())
{
    m_state->deviceProvider = std::move(deviceProvider);
    m_state->engineFactory = std::move(engineFactory);
    m_state->worker = worker ? std::move(worker) : std::make_shared<Worker>(QStringLiteral("vantro-audio"));
    m_state->tapFramesPerBuffer = tapFramesPerBuffer;
}

RecordingSession::~RecordingSession()
{
    cancel();
}

QCoro::Task<VantroInputDeviceIdentity> RecordingSession::currentDevice()
{
    std::function<VantroInputDeviceIdentity()> job
        = [provider = m_state->deviceProvider] { return readDevice(*provider); };
    co_return co_await m_state->worker->run(std::move(job));
}

QCoro::Task<> RecordingSession::start(std::optional<QString> expectedDeviceUID, SinkFactory makeSink)
{
    // Everything below holds the state, never `this`: the session may be destroyed while
    // the start waits.
    const std::shared_ptr<State> state = m_state;
    const State::Opening opening = state->beginOpening();

    OpenedInput opened;
    std::shared_ptr<RecordingSink> sink;
    try {
        std::function<OpenedInput()> open
            = [provider = state->deviceProvider, factory = state->engineFactory, expectedDeviceUID] {
                  return openDefaultInput(*provider, factory, expectedDeviceUID);
              };
        opened = co_await state->worker->run(std::move(open), opening.token);
        throwIfCancelled(opening.token);
        sink = makeSink(opened.device, opened.format);
    } catch (...) {
        std::lock_guard lock(state->lock);
        state->settleIdle(opening.mine);
        throw;
    }
    if (!state->enterRecording(opening.mine, opened, sink))
        co_return;

    const std::shared_ptr<AudioInputEngine> engine = opened.engine;
    engine->installTap(
        state->tapFramesPerBuffer, [sink](const AudioPCMBuffer& buffer) { sink->consume(buffer); });
    const bool started = co_await engine->start();
    state->settleStarted(opening.mine, engine, sink, started);
}

void RecordingSession::finish(std::exception_ptr error)
{
    std::shared_ptr<AudioInputEngine> engine;
    std::shared_ptr<RecordingSink> sink;
    {
        std::lock_guard lock(m_state->lock);
        switch (m_state->phase) {
        case State::Phase::idle:
            return;
        case State::Phase::opening:
            if (!m_state->endedWhileOpening)
                m_state->endedWhileOpening = error;
            return;
        case State::Phase::recording:
            engine = std::move(m_state->engine);
            sink = std::move(m_state->sink);
            m_state->phase = State::Phase::idle;
            m_state->engine.reset();
            m_state->sink.reset();
            break;
        }
    }
    // The input first, so no buffer arrives after the sink has ended.
    turnOff(*engine);
    sink->finish(std::move(error));
}

void RecordingSession::cancel()
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->phase != State::Phase::idle)
            m_state->cancelledDuringStart = true;
    }
    m_state->opening.request_stop();
    finish(std::make_exception_ptr(CancellationError()));
}

} // namespace vantro
