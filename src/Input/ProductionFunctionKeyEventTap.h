#pragma once

#include "Platform/Keyboard/EvdevFunctionKeyEventTap.h"

#include <memory>

namespace vantro {

// The keyboard tap the product watches the Fn key with: the evdev tap, brought back by the
// tap-safety back-off (HotkeyTapSafetyController on main-thread timers) whenever the kernel
// drops its events or a device fails. `options` chooses where devices are looked for and how
// they are probed (tests point it at a directory of their own); its recovery is replaced.
std::shared_ptr<EvdevFunctionKeyEventTap> makeProductionFunctionKeyEventTap(
    EvdevFunctionKeyEventTap::Options options = {});

} // namespace vantro
