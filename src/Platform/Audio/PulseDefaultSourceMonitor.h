#pragma once

#include "Platform/Audio/DefaultAudioSourceMonitor.h"

#include <chrono>
#include <memory>

namespace vantro {

// Follows the PulseAudio (or PipeWire-Pulse) server's default source through libpulse on
// a threaded main loop of its own: it asks for the default source when it connects and
// again on every server or source change event, so a read is a copy of the last answer.
// A lost connection reads as "no source" and is retried every second. Never starts a
// server.
class PulseDefaultSourceMonitor final : public DefaultAudioSourceMonitor {
public:
    // Reads made before the server's first answer wait for it, at most `firstAnswerBound`
    // after construction.
    explicit PulseDefaultSourceMonitor(std::chrono::milliseconds firstAnswerBound = std::chrono::seconds(2));
    PulseDefaultSourceMonitor(const PulseDefaultSourceMonitor&) = delete;
    PulseDefaultSourceMonitor& operator=(const PulseDefaultSourceMonitor&) = delete;
    ~PulseDefaultSourceMonitor() override;

    std::optional<DefaultAudioSource> currentDefaultSource() const override;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace vantro
