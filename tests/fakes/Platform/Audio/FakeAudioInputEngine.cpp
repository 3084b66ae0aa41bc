/*
 * Plays a test's audio buffers into the installed tap, on the thread that calls deliver(). A tap
 * and a successful start() are both needed before anything is delivered, in whichever order they
 * come. One recursive mutex guards the state that control calls and deliveries share.
 */
#include "Platform/Audio/FakeAudioInputEngine.h"

namespace vantro {

FakeAudioInputEngine::FakeAudioInputEngine(std::optional<AudioFormat> format)
    : m_format(format)
{
}

void FakeAudioInputEngine::installTap(std::size_t framesPerBuffer, Tap tap)
{
    std::lock_guard lock(m_mutex);
    m_framesPerBuffer = framesPerBuffer;
    m_tap = std::move(tap);
}

void FakeAudioInputEngine::removeTap()
{
    std::lock_guard lock(m_mutex);
    m_tap = nullptr;
}

QCoro::Task<bool> FakeAudioInputEngine::start()
{
    bool succeeded = startSucceeds;
    // Awaited before the lock is taken, so a start held here does not block stop() or deliver().
    // The count rises only once the answer is in, for a failed start too.
    if (onStart)
        succeeded = co_await onStart();
    std::lock_guard lock(m_mutex);
    ++m_startCount;
    m_running = succeeded;
    co_return succeeded;
}

void FakeAudioInputEngine::stop()
{
    std::lock_guard lock(m_mutex);
    ++m_stopCount;
    m_running = false;
}

bool FakeAudioInputEngine::deliver(const QByteArray& bytes)
{
    return m_format && deliver(*m_format, bytes);
}

bool FakeAudioInputEngine::deliver(const AudioFormat& format, const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_running || !m_tap)
        return false;
    // The span views `bytes` in place, so it is valid only as long as the caller's array lives
    // unchanged.
    m_tap(AudioPCMBuffer { format,
        std::as_bytes(std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size()))) });
    return true;
}

bool FakeAudioInputEngine::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool FakeAudioInputEngine::hasTap() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_tap);
}

std::size_t FakeAudioInputEngine::requestedFramesPerBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_framesPerBuffer;
}

int FakeAudioInputEngine::startCount() const
{
    std::lock_guard lock(m_mutex);
    return m_startCount;
}

int FakeAudioInputEngine::stopCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stopCount;
}

} // namespace vantro
