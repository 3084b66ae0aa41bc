/*
 * Translates kernel input events into HotkeyInputEvent values. decode has separate branches for
 * the lock light, modifiers, the Caps Lock key and ordinary keys; the modifier branch updates the
 * set of keys its device holds, and flags() rebuilds the modifier word from all sets plus the lock
 * state. A device that is no longer read must be forgotten, or its keys would go on counting as
 * held.
 */
#include "Platform/Keyboard/EvdevHotkeyEventDecoder.h"

#include "Platform/Keyboard/X11KeyCodeTable.h"

#include <linux/input.h>

namespace vantro {
namespace {

namespace Keys = HotkeyKeys;

constexpr quint16 capsLockKeyCode = 0x39;
// Added to an evdev code before the table lookup: KEY_A is 30, so it is looked up as 38.
constexpr quint32 x11KeycodeOffset = 8;

// The modifier bit a key holds down, or 0.
quint64 modifierFlag(quint16 code)
{
    switch (code) {
    case KEY_FN:
        return Keys::functionFlag;
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
        return Keys::shiftFlag;
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
        return Keys::controlFlag;
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
        return Keys::optionFlag;
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
        return Keys::commandFlag;
    default:
        return 0;
    }
}

// Mouse, joystick and other buttons some keyboards also report are not keys.
bool isButton(quint16 code)
{
    // KEY_FN (0x1d0) lies above KEY_OK (0x160) and below BTN_TRIGGER_HAPPY (0x2c0), so it passes
    // as a key.
    return (code >= BTN_MISC && code < KEY_OK) || code >= BTN_TRIGGER_HAPPY;
}

quint16 productKeyCode(quint16 code)
{
    if (code == KEY_FN)
        return Keys::functionKeyCode;
    return X11KeyCodeTable::productKeyCode(code + x11KeycodeOffset)
        .value_or(EvdevHotkeyEventDecoder::unknownKeyCode);
}

} // namespace

bool EvdevHotkeyEventDecoder::isSyncDropped(const input_event& event)
{
    return event.type == EV_SYN && event.code == SYN_DROPPED;
}

void EvdevHotkeyEventDecoder::reset()
{
    m_heldByDevice.clear();
    m_capsLock = false;
}

// Left Shift on one device and Fn on another give 0x20000 | 0x800000 = 0x820000; two Shift keys
// set the same bit once.
quint64 EvdevHotkeyEventDecoder::flags() const
{
    quint64 flags = m_capsLock ? Keys::capsLockFlag : 0;
    for (const auto& held : m_heldByDevice) {
        for (const quint16 code : held)
            flags |= modifierFlag(code);
    }
    return flags;
}

std::optional<HotkeyInputEvent> EvdevHotkeyEventDecoder::decode(int device, const input_event& event)
{
    if (event.type == EV_LED && event.code == LED_CAPSL) {
        const bool on = event.value != 0;
        if (on == m_capsLock)
            return std::nullopt;
        m_capsLock = on;
        return HotkeyInputEvent::flagsChanged(capsLockKeyCode, flags());
    }
    if (event.type != EV_KEY || isButton(event.code))
        return std::nullopt;

    constexpr int released = 0;
    constexpr int pressed = 1;
    constexpr int repeated = 2;
    if (event.value != released && event.value != pressed && event.value != repeated)
        return std::nullopt;

    const quint16 keyCode = productKeyCode(event.code);
    if (modifierFlag(event.code) != 0) {
        if (event.value == repeated)
            return std::nullopt;
        // Held by key, not by bit: releasing the left Shift while the right one is still
        // down leaves Shift held.
        QSet<quint16>& held = m_heldByDevice[device];
        if (event.value == pressed)
            held.insert(event.code);
        else
            held.remove(event.code);
        return HotkeyInputEvent::flagsChanged(keyCode, flags());
    }
    // Press and release both report the modifier word as it stands; m_capsLock is left alone here,
    // since it follows the light and not the key.
    if (event.code == KEY_CAPSLOCK) {
        if (event.value == repeated)
            return std::nullopt;
        return HotkeyInputEvent::flagsChanged(keyCode, flags());
    }
    return event.value == released ? HotkeyInputEvent::keyUp(keyCode) : HotkeyInputEvent::keyDown(keyCode);
}

} // namespace vantro
