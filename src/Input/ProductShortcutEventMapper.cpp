/*
 * Reads key events for the shortcut editor in two ways: `shortcut` yields a candidate, an error or
 * nothing, while `displayName` yields text for the same event. Both take key names from
 * `keyDisplayName`, which prefers the fixed table to the typed characters, and both read held
 * modifiers through `modifiers`. No state is kept between events, so each result depends on the
 * one event alone.
 */
#include "Input/ProductShortcutEventMapper.h"

#include "Platform/Keyboard/HotkeyInputEvent.h"
#include "Support/Unicode.h"

#include <QHash>

namespace vantro {
namespace {

const QHash<quint16, QString>& specialKeyNames()
{
    // Built on the first call and shared afterwards, which also lets the lookup compare iterators
    // from two calls.
    static const QHash<quint16, QString> names = {
        { 36, QStringLiteral("Return") },
        { 48, QStringLiteral("Tab") },
        { 49, QStringLiteral("Space") },
        { 51, QStringLiteral("Delete") },
        { 53, QStringLiteral("Escape") },
        { 71, QStringLiteral("Clear") },
        { 76, QStringLiteral("Enter") },
        { 114, QStringLiteral("Help") },
        { 115, QStringLiteral("Home") },
        { 116, QStringLiteral("Page Up") },
        { 117, QStringLiteral("Forward Delete") },
        { 119, QStringLiteral("End") },
        { 121, QStringLiteral("Page Down") },
        { 122, QStringLiteral("F1") },
        { 120, QStringLiteral("F2") },
        { 99, QStringLiteral("F3") },
        { 118, QStringLiteral("F4") },
        { 96, QStringLiteral("F5") },
        { 97, QStringLiteral("F6") },
        { 98, QStringLiteral("F7") },
        { 100, QStringLiteral("F8") },
        { 101, QStringLiteral("F9") },
        { 109, QStringLiteral("F10") },
        { 103, QStringLiteral("F11") },
        { 111, QStringLiteral("F12") },
        { 123, QStringLiteral("Left Arrow") },
        { 124, QStringLiteral("Right Arrow") },
        { 125, QStringLiteral("Down Arrow") },
        { 126, QStringLiteral("Up Arrow") },
    };
    return names;
}

} // namespace

std::optional<QString> ProductShortcutEventMapper::specialKeyName(quint16 keyCode)
{
    const auto found = specialKeyNames().constFind(keyCode);
    if (found == specialKeyNames().constEnd())
        return std::nullopt;
    return *found;
}

// The order is fixed here and does not follow the order of pressing, so the same combination gives
// the same list and the same display text.
QList<ProductShortcut::Modifier> ProductShortcutEventMapper::modifiers(const ModifierFlags& flags)
{
    using Modifier = ProductShortcut::Modifier;
    QList<Modifier> list;
    if (flags.control)
        list.append(Modifier::control);
    if (flags.option)
        list.append(Modifier::option);
    if (flags.shift)
        list.append(Modifier::shift);
    if (flags.command)
        list.append(Modifier::command);
    if (flags.function)
        list.append(Modifier::function);
    return list;
}

QString ProductShortcutEventMapper::keyDisplayName(const KeyEvent& event)
{
    // The table comes first because the space character, for one, would be trimmed to nothing
    // below.
    if (std::optional<QString> name = specialKeyName(event.keyCode))
        return *name;
    // Typing "k" gives "K"; characters that are all whitespace give an empty name, which callers
    // treat as no name.
    return Unicode::trimmedWhitespaceAndNewlines(event.charactersIgnoringModifiers).toUpper();
}

ProductShortcutEventMapper::Result ProductShortcutEventMapper::shortcut(const KeyEvent& event)
{
    switch (event.type) {
    case EventType::flagsChanged:
        // Press and release both arrive as `flagsChanged`; the flag tells them apart, so a release
        // falls through to nothing.
        if (event.keyCode == HotkeyKeys::functionKeyCode && event.modifierFlags.function)
            return ProductShortcut::defaultFn();
        // The result is dereferenced unchecked, so `make` has to accept this key with an empty
        // modifier list.
        if (event.keyCode == HotkeyKeys::rightOptionKeyCode && event.modifierFlags.option)
            return *ProductShortcut::make(ProductShortcut::Key::rightOption(), {});
        return std::nullopt;
    case EventType::keyDown: {
        if (event.isAutoRepeat)
            return std::nullopt;
        QString name = keyDisplayName(event);
        // A nameless key counts as no candidate yet, not as an error.
        if (name.isEmpty())
            return std::nullopt;
        // Control, Shift and "k" reach `make` as the key named "K" with the list control, shift.
        auto made = ProductShortcut::make(
            ProductShortcut::Key::standard(event.keyCode, std::move(name)), modifiers(event.modifierFlags));
        // A broken rule travels as the error, which keeps it distinct from the empty result that
        // means nothing was captured.
        if (!made)
            return std::unexpected(made.error());
        return *std::move(made);
    }
    case EventType::keyUp:
        return std::nullopt;
    }
    return std::nullopt;
}

QString ProductShortcutEventMapper::displayName(const KeyEvent& event)
{
    // Unlike `shortcut`, this ignores the modifier flag, so the release of the key shows its name
    // too.
    if (event.type == EventType::flagsChanged && event.keyCode == HotkeyKeys::functionKeyCode)
        return QStringLiteral("Fn");
    if (event.type == EventType::flagsChanged && event.keyCode == HotkeyKeys::rightOptionKeyCode)
        return rightOptionDisplayName();
    QStringList parts;
    // Qualified because the member `displayName` hides the namespace function of that name.
    for (ProductShortcut::Modifier modifier : modifiers(event.modifierFlags))
        parts.append(vantro::displayName(modifier));
    // An empty name is left out, so held modifiers alone show without a trailing " + ".
    const QString key = keyDisplayName(event);
    if (!key.isEmpty())
        parts.append(key);
    return parts.join(QStringLiteral(" + "));
}

} // namespace vantro
