#pragma once

#include "Platform/Audio/DefaultAudioSourceMonitor.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace vantro {

class PulseAudioConnection;

// Follows the PulseAudio (or PipeWire-Pulse) server's default source over the application's
// PulseAudioConnection: it asks for the default source whenever the connection becomes
// ready and again on every server or source event, so a read is a copy of the last answer.
// A default that is a monitor gives way to the first real input the server lists, or to none.
// A lost connection reads as "no source" until the connection is back.
//
// It follows the server from its first read on, which is also the connection's first use if
// nothing else used it before: building it costs the first window nothing.
class PulseDefaultSourceMonitor final : public DefaultAudioSourceMonitor {
public:
    // Reads made before the server's first answer wait for it, at most `firstAnswerBound`
    // after the first read: the capture and the permission reads read on their workers, so
    // that wait never falls on the main thread.
    explicit PulseDefaultSourceMonitor(std::shared_ptr<PulseAudioConnection> connection,
        std::chrono::milliseconds firstAnswerBound = std::chrono::seconds(2));
    PulseDefaultSourceMonitor(const PulseDefaultSourceMonitor&) = delete;
    PulseDefaultSourceMonitor& operator=(const PulseDefaultSourceMonitor&) = delete;
    ~PulseDefaultSourceMonitor() override;

    std::optional<DefaultAudioSource> currentDefaultSource() const override;

    struct State;

private:
    // Starts following the server (and asks for its default source); once, on the first read.
    void follow() const;

    std::shared_ptr<PulseAudioConnection> m_connection;
    std::unique_ptr<State> m_state;
    const std::chrono::milliseconds m_firstAnswerBound;
    mutable std::once_flag m_followed;
    mutable int m_listener = -1;
};

} // namespace vantro
