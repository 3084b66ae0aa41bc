#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;

namespace vantro {

// A keyboard layout through xkbcommon: what a key gives without modifiers.
class XkbKeyboardLayout {
public:
    // A layout built from XKB names ("us", "de" with an optional variant); nothing when
    // xkbcommon cannot compile it.
    static std::unique_ptr<XkbKeyboardLayout> fromNames(const QString& layout, const QString& variant = {});
    // The keymap of the X server's core keyboard on the application's own display; nothing off
    // X11 or without the XKB extension.
    static std::unique_ptr<XkbKeyboardLayout> fromApplicationDisplay();
    // A layout over a compiled keymap; takes over both references.
    static std::unique_ptr<XkbKeyboardLayout> adopt(xkb_context* context, xkb_keymap* keymap);

    ~XkbKeyboardLayout();
    XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
    XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

    // The keysym on the first shift level of the key in the given layout group (the group
    // is bits 13-14 of an X11 event state); 0 when the key has none.
    quint32 baseKeysym(quint32 x11Keycode, quint32 group) const;

    // The text of that keysym ("k" for the K key, "y" for the same key on a German layout);
    // empty when it has none.
    QString charactersIgnoringModifiers(quint32 x11Keycode, quint32 group) const;

    // The key that produces the keysym: the lowest keycode with it on the first level of
    // the earliest layout group, else on any level of any group; nothing when no key has
    // it. Finds the "v" key while a non-Latin group is active, since the Latin group is
    // still part of the keymap.
    std::optional<quint32> keycodeForKeysym(quint32 keysym) const;

private:
    XkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap);

    xkb_context* m_context;
    xkb_keymap* m_keymap;
};

} // namespace vantro
