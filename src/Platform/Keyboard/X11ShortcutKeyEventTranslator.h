#pragma once

#include "Platform/Keyboard/ShortcutKeyEvent.h"

#include <QtGlobal>

namespace vantro {

class XkbKeyboardLayout;

// Fills the shortcut editor's platform-neutral key events from X11 key events (as
// QKeyEvent carries them: nativeScanCode is the keycode, nativeModifiers the X11 state).
// Control is Control, Option is Alt (Mod1) or AltGr/ISO_Level3_Shift (Mod5), Command is
// Super (Mod4); Fn comes from the evdev Fn monitor, never from X11, and is never added
// for F-keys, arrows or navigation keys.
class X11ShortcutKeyEventTranslator {
public:
    struct X11KeyEvent {
        quint32 keycode = 0;
        // The X11 state: modifier masks before the event, layout group in bits 13-14.
        quint32 state = 0;
        bool isPress = true;
        bool isAutoRepeat = false;
        // Whether the Fn key is held, as the Fn monitor reports it.
        bool functionHeld = false;
    };

    explicit X11ShortcutKeyEventTranslator(const XkbKeyboardLayout& layout);

    // A modifier key going down or up becomes a flags-changed event whose flags include
    // (on press) or exclude (on release) that key's modifier; another key is a key-down or
    // key-up with the characters of its unshifted level. Nothing for keys the product has
    // no code for.
    std::optional<ShortcutKeyEvent> translate(const X11KeyEvent& event) const;

    // The Fn key going down or up, as the Fn monitor sees it.
    ShortcutKeyEvent translateFunctionKey(bool isPress, quint32 state) const;

    static ShortcutKeyEvent::ModifierFlags modifierFlags(quint32 state, bool functionHeld);

private:
    const XkbKeyboardLayout& m_layout;
};

} // namespace vantro
