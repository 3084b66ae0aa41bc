/*
 * Converts X11 key events into the product's ShortcutKeyEvent. The key code comes from the key's
 * position, or from its keysym when the position is unknown; modifier keys and Caps Lock become
 * flagsChanged events, and other keys become keyDown or keyUp with their characters. X11 has no
 * state bit for Fn, so the caller supplies it, either as functionHeld or through
 * translateFunctionKey().
 */
#include "Platform/Keyboard/X11ShortcutKeyEventTranslator.h"

#include "Platform/Keyboard/HotkeyInputEvent.h"
#include "Platform/Keyboard/X11KeyCodeTable.h"
#include "Platform/Keyboard/XkbKeyboardLayout.h"

namespace vantro {
namespace {

// X11 core modifier masks.
constexpr quint32 shiftMask = 1u << 0;
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 mod1Mask = 1u << 3;
constexpr quint32 mod4Mask = 1u << 6;
constexpr quint32 mod5Mask = 1u << 7;

quint32 groupOf(quint32 state)
{
    // XKB puts the active layout group in bits 13 and 14 of the state: 0x2004 is Control in group
    // 1.
    return (state >> 13) & 0x3;
}

// The flag a modifier key sets, by its product key code; none for other keys.
bool ShortcutKeyEvent::ModifierFlags::*modifierFlagOf(quint16 keyCode)
{
    // These are the table's codes in decimal: 54 is 0x36, 61 is 0x3D. A pointer to member lets
    // translate() overwrite just the flag of the key that moved.
    switch (keyCode) {
    case 54: // right Command
    case 55: // Command
        return &ShortcutKeyEvent::ModifierFlags::command;
    case 56: // Shift
    case 60: // right Shift
        return &ShortcutKeyEvent::ModifierFlags::shift;
    case 58: // Option
    case 61: // right Option
        return &ShortcutKeyEvent::ModifierFlags::option;
    case 59: // Control
    case 62: // right Control
        return &ShortcutKeyEvent::ModifierFlags::control;
    case 63: // Fn
        return &ShortcutKeyEvent::ModifierFlags::function;
    default:
        return nullptr;
    }
}

// Caps Lock has no flag of its own but is still reported as flagsChanged.
constexpr quint16 capsLockKeyCode = 57;

} // namespace

X11ShortcutKeyEventTranslator::X11ShortcutKeyEventTranslator(const XkbKeyboardLayout& layout)
    : m_layout(layout)
{
}

ShortcutKeyEvent::ModifierFlags X11ShortcutKeyEventTranslator::modifierFlags(quint32 state, bool functionHeld)
{
    ShortcutKeyEvent::ModifierFlags flags;
    flags.control = (state & controlMask) != 0;
    // Mod5 usually carries AltGr, so it counts as Option, as the right Alt key does in the key
    // tables.
    flags.option = (state & (mod1Mask | mod5Mask)) != 0;
    flags.shift = (state & shiftMask) != 0;
    flags.command = (state & mod4Mask) != 0;
    flags.function = functionHeld;
    return flags;
}

std::optional<ShortcutKeyEvent> X11ShortcutKeyEventTranslator::translate(const X11KeyEvent& event) const
{
    const quint32 group = groupOf(event.state);
    std::optional<quint16> keyCode = X11KeyCodeTable::productKeyCode(event.keycode);
    if (!keyCode)
        keyCode = X11KeyCodeTable::productKeyCodeForKeysym(m_layout.baseKeysym(event.keycode, group));
    // A key in neither table yields no event at all.
    if (!keyCode)
        return std::nullopt;

    ShortcutKeyEvent translated;
    translated.keyCode = *keyCode;
    // A release is never marked as a repeat, whatever the event says.
    translated.isAutoRepeat = event.isPress && event.isAutoRepeat;
    translated.modifierFlags = modifierFlags(event.state, event.functionHeld);

    bool ShortcutKeyEvent::ModifierFlags::*flag = modifierFlagOf(*keyCode);
    if (flag || *keyCode == capsLockKeyCode) {
        // The X11 state is the one before the event; the flags after it are what counts.
        translated.type = ShortcutKeyEvent::Type::flagsChanged;
        // Pressing Control arrives with state 0 and must give control = true; its release arrives
        // with 0x4 and must give false.
        if (flag)
            translated.modifierFlags.*flag = event.isPress;
        return translated;
    }
    translated.type = event.isPress ? ShortcutKeyEvent::Type::keyDown : ShortcutKeyEvent::Type::keyUp;
    // Uses the same group as the keysym lookup, so the characters follow the layout active at the
    // time of the event.
    translated.charactersIgnoringModifiers = m_layout.charactersIgnoringModifiers(event.keycode, group);
    return translated;
}

ShortcutKeyEvent X11ShortcutKeyEventTranslator::translateFunctionKey(bool isPress, quint32 state) const
{
    ShortcutKeyEvent translated;
    translated.type = ShortcutKeyEvent::Type::flagsChanged;
    translated.keyCode = HotkeyKeys::functionKeyCode;
    // Here the press itself is the Fn state after the event; the other flags come from the X11
    // state.
    translated.modifierFlags = modifierFlags(state, isPress);
    return translated;
}

} // namespace vantro
