#pragma once

#include <QtGlobal>
#include <optional>

namespace vantro::X11KeyCodeTable {

// The product's virtual key code (the codes a stored shortcut keeps) of a physical key,
// from its X11 keycode (evdev code + 8). The codes name key positions, like the product's
// own, so a layout change does not change them.
std::optional<quint16> productKeyCode(quint32 x11Keycode);

// The product's key code of a keysym, for keys whose keycode the table does not know
// (remapped or unusual keyboards): modifier keys, Return, Tab, Space, the F-keys, the
// navigation keys.
std::optional<quint16> productKeyCodeForKeysym(quint32 keysym);

} // namespace vantro::X11KeyCodeTable
