#pragma once

#include "Platform/Audio/DefaultAudioSourceMonitor.h"

#include <condition_variable>
#include <mutex>

namespace vantro {

// A monitor whose answer a test sets. It can also stand for an audio server that does not
// answer: after stall(), every read blocks inside the call until release().
class FakeDefaultAudioSourceMonitor final : public DefaultAudioSourceMonitor {
public:
    std::optional<DefaultAudioSource> currentDefaultSource() const override;
    void setDefaultSource(std::optional<DefaultAudioSource> source);

    void stall();
    // Blocks the caller until a read waits inside the stalled call.
    void waitForStalledRead() const;
    void release();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::optional<DefaultAudioSource> m_source;
    bool m_stalled = false;
    mutable int m_stalledReads = 0;
};

} // namespace vantro
