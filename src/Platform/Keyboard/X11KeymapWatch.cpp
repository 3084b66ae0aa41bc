#include "Platform/Keyboard/X11KeymapWatch.h"

#include "Platform/Keyboard/X11KeyboardLayout.h"

#include <xcb/xcb.h>
// xkb.h names a member "explicit"; the usual way to include it from C++.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <utility>

namespace vantro {

X11KeymapWatch::X11KeymapWatch()
    : X11KeymapWatch(qgetenv("DISPLAY"))
{
}

X11KeymapWatch::X11KeymapWatch(QByteArray display)
    : m_display(std::move(display))
{
}

X11KeymapWatch::~X11KeymapWatch()
{
    m_layout.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11KeymapWatch::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        // The server went away; whatever was kept describes nothing any more.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_layout.reset();
    }
    xcb_connection_t* connection
        = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
    if (xcb_connection_has_error(connection)
        || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
            XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
            &m_xkbEventBase, nullptr)) {
        xcb_disconnect(connection);
        return false;
    }
    // Selected before the first read, so a change during that read is not missed.
    constexpr uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_KEY_BEHAVIORS | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const xcb_xkb_select_events_details_t details {};
    const xcb_void_cookie_t cookie = xcb_xkb_select_events_aux_checked(
        connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, &details);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;
    return true;
}

bool X11KeymapWatch::changeAnnounced()
{
    // One round trip first. The server writes a change's announcement to every connection
    // while it makes the change, yet the program that made it (setxkbmap, xmodmap) may have
    // its answer, and the paste may follow, before this connection's copy is in its socket.
    // The server answers this connection in order, so once the reply is here every
    // announcement of an earlier change is here too.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const quint8 type = event->response_type & 0x7F;
        if (type == XCB_MAPPING_NOTIFY) {
            changed = true;
        } else if (type == m_xkbEventBase) {
            // Every XKB event carries its kind in the second byte.
            const quint8 kind = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event)->xkbType;
            changed = changed || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
        }
        std::free(event);
    }
    return changed;
}

const XkbKeyboardLayout* X11KeymapWatch::current()
{
    if (!connect())
        return nullptr;
    if (changeAnnounced() || !m_layout) {
        m_layout = keyboardLayoutOfX11(m_connection);
        ++m_reads;
    }
    return m_layout.get();
}

} // namespace vantro
