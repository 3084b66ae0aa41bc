#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vantro {

// The audio server's default capture source as last reported.
struct DefaultAudioSource {
    std::uint32_t index = 0; // the server's number for the source while it exists
    QString name; // persistent identifier
    QString description; // display name

    bool operator==(const DefaultAudioSource&) const = default;
};

// Follows the audio server's default capture source and its changes.
class DefaultAudioSourceMonitor {
public:
    virtual ~DefaultAudioSourceMonitor() = default;

    // The default source now; std::nullopt when there is none or the server cannot be
    // reached. Safe from any thread and cheap (no round trip to the server).
    virtual std::optional<DefaultAudioSource> currentDefaultSource() const = 0;
};

} // namespace vantro
