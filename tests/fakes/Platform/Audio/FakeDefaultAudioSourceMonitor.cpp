/*
 * Answers reads from a stored source, or parks them on a condition variable between stall() and
 * release().
 */
#include "Platform/Audio/FakeDefaultAudioSourceMonitor.h"

namespace vantro {

std::optional<DefaultAudioSource> FakeDefaultAudioSourceMonitor::currentDefaultSource() const
{
    std::unique_lock lock(m_mutex);
    if (m_stalled) {
        // Counted before the notify, so that waitForStalledRead() wakes to a count above zero.
        ++m_stalledReads;
        m_changed.notify_all();
        // Waiting gives up the mutex, so setDefaultSource() can run meanwhile, and the read then
        // returns the newer source.
        m_changed.wait(lock, [this] { return !m_stalled; });
        --m_stalledReads;
    }
    return m_source;
}

void FakeDefaultAudioSourceMonitor::setDefaultSource(std::optional<DefaultAudioSource> source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

void FakeDefaultAudioSourceMonitor::stall()
{
    std::lock_guard lock(m_mutex);
    m_stalled = true;
}

void FakeDefaultAudioSourceMonitor::waitForStalledRead() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stalledReads > 0; });
}

void FakeDefaultAudioSourceMonitor::release()
{
    std::lock_guard lock(m_mutex);
    m_stalled = false;
    m_changed.notify_all();
}

} // namespace vantro
