#pragma once

#include <optional>

namespace vantro {

// What the Fn observer needs to know of an input device.
struct EvdevDeviceCapabilities {
    // The device can report the Fn key (KEY_FN).
    bool reportsFunctionKey = false;
    // The device has ordinary typing keys.
    bool isKeyboard = false;
    // The Caps Lock light is on now.
    bool capsLockOn = false;

    friend bool operator==(const EvdevDeviceCapabilities&, const EvdevDeviceCapabilities&) = default;

    // Asks the device behind an open descriptor through libevdev; nothing when it is not
    // an input device. The descriptor is left open and unchanged.
    static std::optional<EvdevDeviceCapabilities> probe(int fd);
};

} // namespace vantro
