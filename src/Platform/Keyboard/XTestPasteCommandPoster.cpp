#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Platform/X11/X11Connection.h"

#include "Platform/Keyboard/X11KeyboardLayout.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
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

// Queues one synthetic key event; its verdict is collected later.
xcb_void_cookie_t fakeKey(xcb_connection_t* connection, quint8 type, quint8 keycode)
{
    return xcb_test_fake_input_checked(connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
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
    // Both requests go out before either answer is awaited: one round trip.
    const xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(connection);
    const xcb_get_modifier_mapping_cookie_t mappingCookie = xcb_get_modifier_mapping(connection);
    Reply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, keymapCookie, nullptr), &std::free);
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, mappingCookie, nullptr), &std::free);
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

namespace {

std::optional<XTestPasteCommandPoster::ChordKeys> chordKeysOf(const XkbKeyboardLayout& layout)
{
    const std::optional<quint32> v = layout.keycodeForKeysym(XKB_KEY_v);
    const std::optional<quint32> control = layout.keycodeForKeysym(XKB_KEY_Control_L);
    const std::optional<quint32> shift = layout.keycodeForKeysym(XKB_KEY_Shift_L);
    if (!v || !control)
        return std::nullopt;
    return XTestPasteCommandPoster::ChordKeys { static_cast<quint8>(*control),
        static_cast<quint8>(shift.value_or(0)), static_cast<quint8>(*v) };
}

} // namespace

std::optional<XTestPasteCommandPoster::ChordKeys> XTestPasteCommandPoster::chordKeys(
    xcb_connection_t* connection)
{
    const XkbKeyboardLayout* watched = m_connection ? nullptr : m_keymap.current();
    if (watched) {
        if (m_keysRead != m_keymap.reads()) {
            m_keys = chordKeysOf(*watched);
            m_keysRead = m_keymap.reads();
        }
        return m_keys;
    }
    // Without a watch (another connection, or no XKB on a connection of our own) the
    // keymap is read on every paste.
    const std::unique_ptr<XkbKeyboardLayout> layout = keyboardLayoutOfX11(connection);
    return layout ? chordKeysOf(*layout) : std::nullopt;
}

bool XTestPasteCommandPoster::post(PasteChord chord)
{
    xcb_connection_t* connection = m_connection ? m_connection : applicationX11Connection();
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    if (!extension || !extension->present)
        return false;
    const std::optional<ChordKeys> keys = chordKeys(connection);
    const bool needsShift = chord == PasteChord::controlShiftV;
    if (!keys || (needsShift && keys->shift == 0))
        return false;

    // A browser learns of the clipboard's new owner from the X server's notice and answers a
    // paste from its own copy of the old clipboard until it has read it: the keys wait a moment.
    QThread::msleep(static_cast<unsigned long>(ownerNoticePause.count()));

    QList<xcb_void_cookie_t> cookies;
    for (const quint8 code : pressedModifierKeycodes(connection))
        cookies.append(fakeKey(connection, XCB_KEY_RELEASE, code));
    QList<quint8> chordKeys { keys->control };
    if (needsShift)
        chordKeys.append(keys->shift);
    chordKeys.append(keys->v);
    for (const quint8 code : chordKeys)
        cookies.append(fakeKey(connection, XCB_KEY_PRESS, code));
    // Released again in reverse order, whatever the server makes of the presses.
    for (qsizetype i = chordKeys.size() - 1; i >= 0; --i)
        cookies.append(fakeKey(connection, XCB_KEY_RELEASE, chordKeys[i]));
    xcb_flush(connection);
    // The first check waits for the server to have handled every event; the rest are
    // answered by then.
    bool sent = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
        sent = sent && !error;
    }
    return sent;
}

} // namespace vantro
