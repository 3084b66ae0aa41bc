#pragma once

#include "Platform/Keyboard/XkbKeyboardLayout.h"

#include <memory>

struct xcb_connection_t;

namespace vantro {

// The keymap of the X server's core keyboard on `connection`; nothing without a connection or
// the XKB extension. For the platform layer's own X connections; the layers above ask
// XkbKeyboardLayout::fromApplicationDisplay().
std::unique_ptr<XkbKeyboardLayout> keyboardLayoutOfX11(xcb_connection_t* connection);

} // namespace vantro
