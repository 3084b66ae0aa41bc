#pragma once

#include "Platform/Audio/DefaultAudioSourceMonitor.h"

#include <mutex>

namespace vantro {

// A monitor whose answer a test sets.
class FakeDefaultAudioSourceMonitor final : public DefaultAudioSourceMonitor {
public:
    std::optional<DefaultAudioSource> currentDefaultSource() const override;
    void setDefaultSource(std::optional<DefaultAudioSource> source);

private:
    mutable std::mutex m_mutex;
    std::optional<DefaultAudioSource> m_source;
};

} // namespace vantro
