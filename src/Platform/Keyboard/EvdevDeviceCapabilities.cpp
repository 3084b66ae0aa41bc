/*
 * Reads a device's abilities and lamp state through a short-lived libevdev handle, which is
 * released on return while the caller still has to close the descriptor.
 */
#include "Platform/Keyboard/EvdevDeviceCapabilities.h"

#include <libevdev/libevdev.h>

#include <memory>

namespace vantro {

std::optional<EvdevDeviceCapabilities> EvdevDeviceCapabilities::probe(int fd)
{
    libevdev* raw = nullptr;
    if (libevdev_new_from_fd(fd, &raw) < 0 || !raw)
        return std::nullopt;
    std::unique_ptr<libevdev, decltype(&libevdev_free)> device(raw, &libevdev_free);
    EvdevDeviceCapabilities capabilities;
    capabilities.reportsFunctionKey = libevdev_has_event_code(device.get(), EV_KEY, KEY_FN) == 1;
    // Requiring both A and Space keeps out devices that report just a few special keys.
    capabilities.isKeyboard = libevdev_has_event_code(device.get(), EV_KEY, KEY_A) == 1
        && libevdev_has_event_code(device.get(), EV_KEY, KEY_SPACE) == 1;
    capabilities.capsLockOn = libevdev_has_event_code(device.get(), EV_LED, LED_CAPSL) == 1
        && libevdev_get_event_value(device.get(), EV_LED, LED_CAPSL) != 0;
    return capabilities;
}

} // namespace vantro
