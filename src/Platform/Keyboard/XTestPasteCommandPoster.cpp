#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Platform/X11/X11Connection.h"

#include "Platform/Keyboard/X11KeyboardLayout.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace vantro {
namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Sends one synthetic key event and waits for the server's verdict.
bool fakeKey(xcb_connection_t* connection, quint8 type, quint8 keycode)
{
    const xcb_void_cookie_t cookie
        = xcb_test_fake_input_checked(connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
    return !error;
}

} // namespace

XTestPasteCommandPoster::XTestPasteCommandPoster()
    : m_connection(nullptr)
{
}

XTestPasteCommandPoster::XTestPasteCommandPoster(xcb_connection_t* connection)
    : m_connection(connection)
{
}

QList<quint8> XTestPasteCommandPoster::pressedModifierKeycodes(xcb_connection_t* connection)
{
    QList<quint8> pressed;
    Reply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    if (!keymap || !mapping)
        return pressed;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int total = xcb_get_modifier_mapping_keycodes_length(mapping.get());
    for (int i = 0; i < total; ++i) {
        const xcb_keycode_t code = codes[i];
        const bool down = code != 0 && (keymap->keys[code / 8] & (1u << (code % 8)));
        if (down && !pressed.contains(code))
            pressed.append(code);
    }
    return pressed;
}

bool XTestPasteCommandPoster::post(PasteChord chord)
{
    xcb_connection_t* connection = m_connection ? m_connection : applicationX11Connection();
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    if (!extension || !extension->present)
        return false;
    const std::unique_ptr<XkbKeyboardLayout> layout = keyboardLayoutOfX11(connection);
    if (!layout)
        return false;
    const std::optional<quint32> v = layout->keycodeForKeysym(XKB_KEY_v);
    const std::optional<quint32> control = layout->keycodeForKeysym(XKB_KEY_Control_L);
    const std::optional<quint32> shift = layout->keycodeForKeysym(XKB_KEY_Shift_L);
    const bool needsShift = chord == PasteChord::controlShiftV;
    if (!v || !control || (needsShift && !shift))
        return false;

    for (const quint8 code : pressedModifierKeycodes(connection)) {
        if (!fakeKey(connection, XCB_KEY_RELEASE, code))
            return false;
    }

    QList<quint8> chordKeys { static_cast<quint8>(*control) };
    if (needsShift)
        chordKeys.append(static_cast<quint8>(*shift));
    chordKeys.append(static_cast<quint8>(*v));
    qsizetype pressedCount = 0;
    bool sent = true;
    for (const quint8 code : chordKeys) {
        if (!fakeKey(connection, XCB_KEY_PRESS, code)) {
            sent = false;
            break;
        }
        ++pressedCount;
    }
    // Whatever was pressed is released again, in reverse order, even after a failure.
    for (qsizetype i = pressedCount - 1; i >= 0; --i)
        sent = fakeKey(connection, XCB_KEY_RELEASE, chordKeys[i]) && sent;
    xcb_flush(connection);
    return sent;
}

} // namespace vantro
