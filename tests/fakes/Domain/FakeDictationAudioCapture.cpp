/*
 * Imitates a microphone capture that feeds a bounded frame stream. Once start() has passed its
 * gate, an alarm on the attached clock records a frame, pushes it to the stream and schedules the
 * next alarm, until stop() or cancel() releases the alarm and finishes the stream. Without a clock
 * no frames come by themselves, and a test can push them through stream().
 */
#include "Domain/FakeDictationAudioCapture.h"

#include "Support/MainThread.h"

#include "Audio/AudioCaptureError.h"

namespace vantro::test {

QCoro::Task<std::optional<QByteArray>> FakeDictationAudioFrameStream::next(std::stop_token token)
{
    // Held locally so the channel outlives the wait even if the stream object is destroyed
    // meanwhile.
    const auto channel = m_channel;
    co_return co_await channel->next(std::move(token));
}

void FakeDictationAudioFrameStream::push(QByteArray frame)
{
    if (m_channel->offer(std::move(frame)) == AsyncChannel<QByteArray>::OfferResult::dropped) {
        m_overflowed = true;
        m_channel->finish(std::make_exception_ptr(AudioCaptureError(AudioCaptureError::Code::frameBufferOverflow)));
    }
}

void FakeDictationAudioFrameStream::finish()
{
    m_channel->finish();
}

void FakeDictationAudioFrameStream::fail(std::exception_ptr error)
{
    m_channel->finish(std::move(error));
}

FakeDictationAudioCapture::FakeDictationAudioCapture(std::shared_ptr<FakeCallLog> log, Options options)
    : m_log(std::move(log))
    , m_options(options)
{
}

QByteArray FakeDictationAudioCapture::makeFrame(int index, qsizetype bytes)
{
    QByteArray frame(bytes, '\0');
    char* data = frame.data();
    // Frame 1 starts 7, 8, 9 and frame 2 starts 14, 15, 16; the values wrap to 0 after 250. Frames
    // 0 to 250 therefore all begin with a different byte.
    for (qsizetype i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((index * 7 + i) % 251);
    return frame;
}

QCoro::Task<> FakeDictationAudioCapture::preflight()
{
    m_log->add("capture.preflight");
    if (m_options.preflightGate)
        co_await m_options.preflightGate->wait();
    if (m_options.preflightError)
        std::rethrow_exception(m_options.preflightError);
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> FakeDictationAudioCapture::start()
{
    co_return co_await start(DictationAudioLevelHandler {});
}

QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> FakeDictationAudioCapture::start(
    DictationAudioLevelHandler onAudioLevel)
{
    m_log->add("capture.start");
    // Stored before the gate, so levels can be reported while start() is still held.
    m_levelHandler = std::move(onAudioLevel);
    if (m_options.startGate)
        co_await m_options.startGate->wait();
    if (m_options.startError)
        std::rethrow_exception(m_options.startError);
    m_recording = true;
    if (m_options.clock) {
        // The first frame comes one interval after the start: with 100 ms, at 100, 200, 300.
        m_nextFrameAt = m_options.clock->now() + m_options.frameInterval;
        scheduleNextFrame();
    }
    co_return std::shared_ptr<DictationAudioFrameStream>(m_stream); // a copy: QCoro moves from lvalues
}

void FakeDictationAudioCapture::scheduleNextFrame()
{
    // Each due time is built from the previous due time, not from now(), so late alarms cause no
    // drift.
    m_nextFrame = m_options.clock->schedule(*m_nextFrameAt, [this] {
        QByteArray frame = makeFrame(static_cast<int>(m_recorded.size()), m_options.frameBytes);
        // Kept before the push, so a frame the stream drops is still among the recorded ones.
        m_recorded.push_back(frame);
        m_stream->push(frame);
        *m_nextFrameAt += m_options.frameInterval;
        scheduleNextFrame();
    });
}

void FakeDictationAudioCapture::endRecording()
{
    m_nextFrame.reset();
    m_recording = false;
}

QCoro::Task<> FakeDictationAudioCapture::stop()
{
    m_log->add("capture.stop");
    if (m_options.stopGate)
        co_await m_options.stopGate->wait();
    // The clock keeps recording while stop() waits at its gate. A second stop, or one after
    // cancel(), finds m_recording false and adds no remainder.
    if (m_recording && m_options.remainderBytes > 0) {
        QByteArray last = makeFrame(static_cast<int>(m_recorded.size()), m_options.remainderBytes);
        m_recorded.push_back(last);
        m_stream->push(last);
    }
    endRecording();
    m_stream->finish();
}

QCoro::Task<> FakeDictationAudioCapture::cancel()
{
    m_log->add("capture.cancel");
    if (m_options.cancelGate)
        co_await m_options.cancelGate->wait();
    endRecording();
    m_stream->finish();
}

void FakeDictationAudioCapture::detachGates()
{
    m_options.preflightGate = nullptr;
    m_options.startGate = nullptr;
    m_options.stopGate = nullptr;
    m_options.cancelGate = nullptr;
}

namespace {
// Resumes the coroutine through the main thread's queue, after what was posted before.
struct AfterQueuedEvents {
    // Never ready, so the coroutine always goes through the queue, even on the main thread.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { onMainThread([handle] { handle.resume(); }); }
    void await_resume() const noexcept { }
};
} // namespace

QCoro::Task<> FakeDictationAudioCapture::reportLevel(double level)
{
    if (m_levelHandler)
        m_levelHandler(level);
    // The handler posts the level to the main thread: let it arrive.
    co_await AfterQueuedEvents {};
}

} // namespace vantro::test
