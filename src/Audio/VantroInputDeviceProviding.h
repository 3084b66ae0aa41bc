#pragma once

#include "Audio/VantroInputDeviceIdentity.h"

namespace vantro {

// Names the system's current default audio input.
class VantroInputDeviceProviding {
public:
    virtual ~VantroInputDeviceProviding() = default;

    // Throws VantroInputDeviceError. Safe from any thread, and cheap enough to call for
    // every audio buffer.
    virtual VantroInputDeviceIdentity currentInputDevice() const = 0;
};

} // namespace vantro
