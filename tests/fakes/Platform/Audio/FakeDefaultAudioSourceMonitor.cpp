#include "Platform/Audio/FakeDefaultAudioSourceMonitor.h"

namespace vantro {

std::optional<DefaultAudioSource> FakeDefaultAudioSourceMonitor::currentDefaultSource() const
{
    std::lock_guard lock(m_mutex);
    return m_source;
}

void FakeDefaultAudioSourceMonitor::setDefaultSource(std::optional<DefaultAudioSource> source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

} // namespace vantro
