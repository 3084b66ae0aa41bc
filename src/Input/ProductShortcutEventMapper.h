#pragma once

#include "Product/ProductShortcut.h"

#include <QString>
#include <QtGlobal>
#include <expected>
#include <optional>

namespace vantro {

// Turns the key events the shortcut editor's capture field receives into a candidate
// shortcut, a validation error, or nothing, and gives an event's live display text. Pure
// functions; the platform layer fills the events (key codes are the product's virtual key
// codes, whatever the keyboard layout).
class ProductShortcutEventMapper {
public:
    enum class EventType {
        keyDown,
        keyUp,
        // A modifier key went down or up; `keyCode` names that key.
        flagsChanged,
    };

    // The modifier flags the mapper considers; left and right keys are not told apart.
    struct ModifierFlags {
        bool control = false;
        bool option = false;
        bool shift = false;
        bool command = false;
        bool function = false;

        friend bool operator==(const ModifierFlags&, const ModifierFlags&) = default;
    };

    struct KeyEvent {
        EventType type = EventType::keyDown;
        // A key-down produced by holding the key.
        bool isAutoRepeat = false;
        quint16 keyCode = 0;
        ModifierFlags modifierFlags;
        // For key-down events: the text the key gives without modifiers in the current layout.
        QString charactersIgnoringModifiers;

        friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
    };

    static constexpr quint16 functionKeyCode = 63;
    static constexpr quint16 rightOptionKeyCode = 61;
    static constexpr quint16 escapeKeyCode = 53;

    using Result = std::expected<std::optional<ProductShortcut>, ProductShortcut::ValidationError>;

    // The Fn or right-Option shortcut for those keys going down; for a key-down the standard
    // shortcut, or the rule it breaks; nothing for repeats, releases, other modifier keys and
    // keys without a name.
    static Result shortcut(const KeyEvent& event);

    // "Fn" and "Right Alt" for those keys; otherwise the names of the held modifiers and
    // the key's name joined with " + ".
    static QString displayName(const KeyEvent& event);

    // The names of the 29 keys whose characters do not name them ("Space", "F5", …).
    static std::optional<QString> specialKeyName(quint16 keyCode);

private:
    static QString keyDisplayName(const KeyEvent& event);
    static QList<ProductShortcut::Modifier> modifiers(const ModifierFlags& flags);
};

} // namespace vantro
