#pragma once

#include "Platform/Keyboard/ShortcutKeyEvent.h"
#include "Domain/ProductShortcut.h"

#include <QString>
#include <QtGlobal>
#include <expected>
#include <optional>

namespace vantro {

// Turns the key events the shortcut editor's capture field receives into a candidate
// shortcut, a validation error, or nothing, and gives an event's live display text. Pure
// functions over the events the platform layer fills.
class ProductShortcutEventMapper {
public:
    using EventType = ShortcutKeyEvent::Type;
    using ModifierFlags = ShortcutKeyEvent::ModifierFlags;
    using KeyEvent = ShortcutKeyEvent;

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
