#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vantro {

// The audio server's default capture source as last reported: a microphone or another real
// input, never the monitor of an output (what a speaker plays).
struct DefaultAudioSource {
    std::uint32_t index = 0; // the server's number for the source while it exists
    QString name; // persistent identifier
    QString description; // display name

    bool operator==(const DefaultAudioSource&) const = default;
};

// Follows the audio server's default capture source and its changes.
//
// A monitor source (PulseAudio's and PipeWire's ".monitor" of every output) records what the
// speakers play, not a voice: the server makes one the default when it has no real input at
// all. The default is therefore the server's default source when that is a real input, else
// the first real input the server lists, else none.
class DefaultAudioSourceMonitor {
public:
    virtual ~DefaultAudioSourceMonitor() = default;

    // The default source now; std::nullopt when there is no real input or the server cannot
    // be reached. Safe from any thread and cheap (no round trip to the server).
    virtual std::optional<DefaultAudioSource> currentDefaultSource() const = 0;
};

} // namespace vantro
