#pragma once

#include <QString>
#include <QtGlobal>

namespace vantro {

// One key event of the shortcut editor's capture field, platform-neutral: the platform layer
// fills it (key codes are the product's virtual key codes, whatever the keyboard layout; see
// HotkeyKeys) and
// the product's shortcut mapping reads it.
struct ShortcutKeyEvent {
    enum class Type {
        keyDown,
        keyUp,
        // A modifier key went down or up; `keyCode` names that key.
        flagsChanged,
    };

    // The modifiers held; left and right keys are not told apart.
    struct ModifierFlags {
        bool control = false;
        bool option = false;
        bool shift = false;
        bool command = false;
        bool function = false;

        friend bool operator==(const ModifierFlags&, const ModifierFlags&) = default;
    };

    Type type = Type::keyDown;
    // A key-down produced by holding the key.
    bool isAutoRepeat = false;
    quint16 keyCode = 0;
    ModifierFlags modifierFlags;
    // For key-down events: the text the key gives without modifiers in the current layout.
    QString charactersIgnoringModifiers;

    friend bool operator==(const ShortcutKeyEvent&, const ShortcutKeyEvent&) = default;
};

} // namespace vantro
