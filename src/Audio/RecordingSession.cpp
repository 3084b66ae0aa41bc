#include "Audio/RecordingSession.h"

#include "Audio/RecordingSink.h"
#include "Audio/Task3AudioCaptureError.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Support/CancellationError.h"
#include "Support/Worker.h"

#include <cstdint>
#include <mutex>
#include <stop_token>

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

VantroInputDeviceIdentity readDevice(const VantroInputDeviceProviding& provider)
{
    try {
        return provider.currentInputDevice();
    } catch (...) {
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
}

// What the worker hands back: the default device and its opened input.
struct OpenedInput {
    VantroInputDeviceIdentity device;
    std::shared_ptr<AudioInputEngine> engine;
    AudioFormat format;
};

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
    std::uint64_t mine = 0;
    std::stop_token token;
    {
        std::lock_guard lock(state->lock);
        if (state->phase != State::Phase::idle)
            fail(Task3AudioCaptureError::Code::invalidState);
        state->phase = State::Phase::opening;
        mine = ++state->generation;
        state->endedWhileOpening.reset();
        state->cancelledDuringStart = false;
        state->opening = std::stop_source();
        token = state->opening.get_token();
    }

    OpenedInput opened;
    std::shared_ptr<RecordingSink> sink;
    try {
        std::function<OpenedInput()> open
            = [provider = state->deviceProvider, factory = state->engineFactory, expectedDeviceUID] {
                  OpenedInput input;
                  input.device = readDevice(*provider);
                  if (expectedDeviceUID && *expectedDeviceUID != input.device.uid)
                      fail(Task3AudioCaptureError::Code::inputDeviceChanged);
                  // Access to the microphone means: the default input exists and opens.
                  input.engine = factory(input.device.uid);
                  if (!input.engine)
                      fail(Task3AudioCaptureError::Code::microphoneUnavailable);
                  const std::optional<AudioFormat> format = input.engine->inputFormat();
                  if (!format)
                      fail(Task3AudioCaptureError::Code::microphoneUnavailable);
                  input.format = *format;
                  return input;
              };
        opened = co_await state->worker->run(std::move(open), token);
        throwIfCancelled(token);
        sink = makeSink(opened.device, opened.format);
    } catch (...) {
        std::lock_guard lock(state->lock);
        state->settleIdle(mine);
        throw;
    }

    {
        std::unique_lock lock(state->lock);
        if (state->endedWhileOpening) {
            // stop() (or an error) ended the recording before its input was installed: the
            // input never runs, and the sink ends as it was asked to.
            const std::exception_ptr error = *state->endedWhileOpening;
            state->settleIdle(mine);
            lock.unlock();
            sink->finish(error);
            co_return;
        }
        state->phase = State::Phase::recording;
        state->engine = opened.engine;
        state->sink = sink;
    }
    std::shared_ptr<AudioInputEngine> engine = opened.engine;
    engine->installTap(
        state->tapFramesPerBuffer, [sink](const AudioPCMBuffer& buffer) { sink->consume(buffer); });
    const bool started = co_await engine->start();

    bool ours = false;
    bool cancelled = false;
    {
        std::lock_guard lock(state->lock);
        ours
            = state->generation == mine && state->phase == State::Phase::recording && state->engine == engine;
        cancelled = state->generation == mine && state->cancelledDuringStart;
        if (ours && (!started || cancelled))
            state->settleIdle(mine);
    }
    if (!started) {
        // The input did not open; its own reason stays in its log.
        turnOff(*engine);
        sink->finish(captureError(Task3AudioCaptureError::Code::microphoneUnavailable));
        fail(Task3AudioCaptureError::Code::microphoneUnavailable);
    }
    if (cancelled) {
        // A cancel arrived while the input was starting. If it found this recording it has
        // already ended it; either way the input may have started after that, so stop it.
        turnOff(*engine);
        sink->finish(std::make_exception_ptr(CancellationError()));
        throw CancellationError();
    }
    if (!ours) {
        // finish() ended this recording while the input was starting; the sink has ended
        // already, and the input must not keep running.
        turnOff(*engine);
    }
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
