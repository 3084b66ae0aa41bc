#pragma once

#include "Audio/VantroInputDeviceProviding.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vantro {

class DefaultAudioSourceMonitor;

// The production input-device provider: the audio server's default source, its name as
// the identifier and its description as the display name. The reads are injectable so the
// naming rules can be checked without a server.
class PulseAudioInputDeviceProvider final : public VantroInputDeviceProviding {
public:
    // The audio server's number for "no device".
    static constexpr std::uint32_t noDevice = UINT32_MAX;

    using DeviceIDReader = std::function<std::uint32_t()>;
    using TextReader = std::function<QString(std::uint32_t deviceID)>;

    // Each reader may throw anything; every failure is reported as `unavailable`.
    PulseAudioInputDeviceProvider(DeviceIDReader readDefaultDeviceID, TextReader readUID, TextReader readDisplayName);

    // Wired to the audio server through `monitor`, which follows the default source.
    explicit PulseAudioInputDeviceProvider(std::shared_ptr<const DefaultAudioSourceMonitor> monitor);

    // Reads the default device, then its identifier, then its name; trims both texts.
    VantroInputDeviceIdentity currentInputDevice() const override;

private:
    DeviceIDReader m_readDefaultDeviceID;
    TextReader m_readUID;
    TextReader m_readDisplayName;
};

} // namespace vantro
