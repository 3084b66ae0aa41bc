#include "Platform/Keyboard/X11HeldKeys.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

namespace vantro {

std::optional<QList<quint8>> x11KeysDown(
    xcb_connection_t* connection, const QList<quint8>& keycodes, quint16 modifiers)
{
    // Both requests go out before either answer is awaited: one round trip.
    const xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(connection);
    const xcb_get_modifier_mapping_cookie_t mappingCookie = xcb_get_modifier_mapping(connection);
    XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(connection, keymapCookie, nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, mappingCookie, nullptr));
    if (!keymap || !mapping)
        return std::nullopt;
    QList<quint8> down;
    const auto note = [&](xcb_keycode_t code) {
        if (code != 0 && (keymap->keys[code / 8] & (1u << (code % 8))) && !down.contains(code))
            down.append(code);
    };
    for (const quint8 code : keycodes)
        note(code);
    // The modifier mapping lists, for each of the eight modifiers, the keys bound to it.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (!(modifiers & (1u << modifier)))
            continue;
        for (int i = 0; i < perModifier; ++i)
            note(codes[modifier * perModifier + i]);
    }
    return down;
}

} // namespace vantro
