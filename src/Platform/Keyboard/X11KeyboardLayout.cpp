/*
 * Reads the core keyboard's keymap from the X server and compiles it with libxkbcommon, giving up
 * with null at the first step that fails.
 */
#include "Platform/Keyboard/X11KeyboardLayout.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace vantro {

std::unique_ptr<XkbKeyboardLayout> keyboardLayoutOfX11(xcb_connection_t* connection)
{
    // The extension has to be set up on this connection before the other xkb_x11 calls may use it.
    if (!connection
        || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
            XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
            nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    // The device id is -1 on failure.
    if (device < 0)
        return nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    xkb_keymap* keymap
        = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        // Only this exit has a context to release; on success both pointers go to adopt() below.
        xkb_context_unref(context);
        return nullptr;
    }
    return XkbKeyboardLayout::adopt(context, keymap);
}

} // namespace vantro
