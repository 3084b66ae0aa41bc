#pragma once

#include "Platform/Audio/DefaultAudioSourceMonitor.h"

#include <chrono>
#include <memory>

namespace vantro {

class PulseAudioConnection;

// Follows the PulseAudio (or PipeWire-Pulse) server's default source over the application's
// PulseAudioConnection: it asks for the default source whenever the connection becomes
// ready and again on every server or source event, so a read is a copy of the last answer.
// A lost connection reads as "no source" until the connection is back.
class PulseDefaultSourceMonitor final : public DefaultAudioSourceMonitor {
public:
    // Reads made before the server's first answer wait for it, at most `firstAnswerBound`
    // after construction: the capture reads on its worker, so that wait never falls on the
    // main thread.
    explicit PulseDefaultSourceMonitor(std::shared_ptr<PulseAudioConnection> connection,
        std::chrono::milliseconds firstAnswerBound = std::chrono::seconds(2));
    PulseDefaultSourceMonitor(const PulseDefaultSourceMonitor&) = delete;
    PulseDefaultSourceMonitor& operator=(const PulseDefaultSourceMonitor&) = delete;
    ~PulseDefaultSourceMonitor() override;

    std::optional<DefaultAudioSource> currentDefaultSource() const override;

    struct State;

private:
    std::shared_ptr<PulseAudioConnection> m_connection;
    std::unique_ptr<State> m_state;
    int m_listener = -1;
};

} // namespace vantro
