/*
 * Translates what X11 says about a key into the product's virtual key codes, through two constant
 * hash tables. One is keyed by evdev code and so by key position; the other is keyed by keysym and
 * covers the modifiers, editing keys, navigation keys and F1 to F12. The two lookups are
 * independent of each other: neither falls back on the other, so a caller that wants both asks by
 * keycode first and by keysym when that gives nothing. The tables hold no state beyond their first
 * construction.
 */
#include "Platform/Keyboard/X11KeyCodeTable.h"

#include <QHash>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace vantro::X11KeyCodeTable {
namespace {

// An X11 keycode is the evdev code plus this offset, because X11 reserves the keycodes below 8.
// KEY_A is evdev 30, so it arrives as X11 keycode 38.
constexpr quint32 x11Offset = 8;

// evdev code → the product's virtual key code.
const QHash<quint32, quint16>& evdevTable()
{
    // Built on the first call and shared afterwards. The mapping is not one to one: KEY_INSERT and
    // KEY_HELP both give 0x72, so searching for the keys of a product code has to go through all
    // keycodes and may find several.
    static const QHash<quint32, quint16> table = {
        { KEY_A, 0x00 },
        { KEY_S, 0x01 },
        { KEY_D, 0x02 },
        { KEY_F, 0x03 },
        { KEY_H, 0x04 },
        { KEY_G, 0x05 },
        { KEY_Z, 0x06 },
        { KEY_X, 0x07 },
        { KEY_C, 0x08 },
        { KEY_V, 0x09 },
        { KEY_102ND, 0x0A },
        { KEY_B, 0x0B },
        { KEY_Q, 0x0C },
        { KEY_W, 0x0D },
        { KEY_E, 0x0E },
        { KEY_R, 0x0F },
        { KEY_Y, 0x10 },
        { KEY_T, 0x11 },
        { KEY_1, 0x12 },
        { KEY_2, 0x13 },
        { KEY_3, 0x14 },
        { KEY_4, 0x15 },
        { KEY_6, 0x16 },
        { KEY_5, 0x17 },
        { KEY_EQUAL, 0x18 },
        { KEY_9, 0x19 },
        { KEY_7, 0x1A },
        { KEY_MINUS, 0x1B },
        { KEY_8, 0x1C },
        { KEY_0, 0x1D },
        { KEY_RIGHTBRACE, 0x1E },
        { KEY_O, 0x1F },
        { KEY_U, 0x20 },
        { KEY_LEFTBRACE, 0x21 },
        { KEY_I, 0x22 },
        { KEY_P, 0x23 },
        { KEY_ENTER, 0x24 },
        { KEY_L, 0x25 },
        { KEY_J, 0x26 },
        { KEY_APOSTROPHE, 0x27 },
        { KEY_K, 0x28 },
        { KEY_SEMICOLON, 0x29 },
        { KEY_BACKSLASH, 0x2A },
        { KEY_COMMA, 0x2B },
        { KEY_SLASH, 0x2C },
        { KEY_N, 0x2D },
        { KEY_M, 0x2E },
        { KEY_DOT, 0x2F },
        { KEY_TAB, 0x30 },
        { KEY_SPACE, 0x31 },
        { KEY_GRAVE, 0x32 },
        { KEY_BACKSPACE, 0x33 },
        { KEY_ESC, 0x35 },
        { KEY_RIGHTMETA, 0x36 },
        { KEY_LEFTMETA, 0x37 },
        { KEY_LEFTSHIFT, 0x38 },
        { KEY_CAPSLOCK, 0x39 },
        { KEY_LEFTALT, 0x3A },
        { KEY_LEFTCTRL, 0x3B },
        { KEY_RIGHTSHIFT, 0x3C },
        { KEY_RIGHTALT, 0x3D },
        { KEY_RIGHTCTRL, 0x3E },
        { KEY_FN, 0x3F },
        { KEY_F17, 0x40 },
        { KEY_KPDOT, 0x41 },
        { KEY_KPASTERISK, 0x43 },
        { KEY_KPPLUS, 0x45 },
        { KEY_NUMLOCK, 0x47 },
        { KEY_VOLUMEUP, 0x48 },
        { KEY_VOLUMEDOWN, 0x49 },
        { KEY_MUTE, 0x4A },
        { KEY_KPSLASH, 0x4B },
        { KEY_KPENTER, 0x4C },
        { KEY_KPMINUS, 0x4E },
        { KEY_F18, 0x4F },
        { KEY_F19, 0x50 },
        { KEY_KPEQUAL, 0x51 },
        { KEY_KP0, 0x52 },
        { KEY_KP1, 0x53 },
        { KEY_KP2, 0x54 },
        { KEY_KP3, 0x55 },
        { KEY_KP4, 0x56 },
        { KEY_KP5, 0x57 },
        { KEY_KP6, 0x58 },
        { KEY_KP7, 0x59 },
        { KEY_F20, 0x5A },
        { KEY_KP8, 0x5B },
        { KEY_KP9, 0x5C },
        { KEY_YEN, 0x5D },
        { KEY_RO, 0x5E },
        { KEY_KPCOMMA, 0x5F },
        { KEY_F5, 0x60 },
        { KEY_F6, 0x61 },
        { KEY_F7, 0x62 },
        { KEY_F3, 0x63 },
        { KEY_F8, 0x64 },
        { KEY_F9, 0x65 },
        { KEY_F11, 0x67 },
        { KEY_F13, 0x69 },
        { KEY_F16, 0x6A },
        { KEY_F14, 0x6B },
        { KEY_F10, 0x6D },
        { KEY_F12, 0x6F },
        { KEY_F15, 0x71 },
        { KEY_INSERT, 0x72 },
        { KEY_HELP, 0x72 },
        { KEY_HOME, 0x73 },
        { KEY_PAGEUP, 0x74 },
        { KEY_DELETE, 0x75 },
        { KEY_F4, 0x76 },
        { KEY_END, 0x77 },
        { KEY_F2, 0x78 },
        { KEY_PAGEDOWN, 0x79 },
        { KEY_F1, 0x7A },
        { KEY_LEFT, 0x7B },
        { KEY_RIGHT, 0x7C },
        { KEY_DOWN, 0x7D },
        { KEY_UP, 0x7E },
    };
    return table;
}

// Keysym → the same product codes as above; a key present in both tables must keep the same value
// in both, or a shortcut would depend on which lookup found it. Some keys need two keysyms: Tab
// turns into ISO_Left_Tab with Shift, and the right Alt key is ISO_Level3_Shift on layouts with
// AltGr. Prior and Next are Page Up and Page Down.
const QHash<quint32, quint16>& keysymTable()
{
    static const QHash<quint32, quint16> table = {
        { XKB_KEY_Return, 0x24 },
        { XKB_KEY_Tab, 0x30 },
        { XKB_KEY_ISO_Left_Tab, 0x30 },
        { XKB_KEY_space, 0x31 },
        { XKB_KEY_BackSpace, 0x33 },
        { XKB_KEY_Escape, 0x35 },
        { XKB_KEY_Super_R, 0x36 },
        { XKB_KEY_Super_L, 0x37 },
        { XKB_KEY_Shift_L, 0x38 },
        { XKB_KEY_Caps_Lock, 0x39 },
        { XKB_KEY_Alt_L, 0x3A },
        { XKB_KEY_Control_L, 0x3B },
        { XKB_KEY_Shift_R, 0x3C },
        { XKB_KEY_Alt_R, 0x3D },
        { XKB_KEY_ISO_Level3_Shift, 0x3D },
        { XKB_KEY_Control_R, 0x3E },
        { XKB_KEY_Clear, 0x47 },
        { XKB_KEY_KP_Enter, 0x4C },
        { XKB_KEY_Help, 0x72 },
        { XKB_KEY_Insert, 0x72 },
        { XKB_KEY_Home, 0x73 },
        { XKB_KEY_Prior, 0x74 },
        { XKB_KEY_Delete, 0x75 },
        { XKB_KEY_End, 0x77 },
        { XKB_KEY_Next, 0x79 },
        { XKB_KEY_F1, 0x7A },
        { XKB_KEY_F2, 0x78 },
        { XKB_KEY_F3, 0x63 },
        { XKB_KEY_F4, 0x76 },
        { XKB_KEY_F5, 0x60 },
        { XKB_KEY_F6, 0x61 },
        { XKB_KEY_F7, 0x62 },
        { XKB_KEY_F8, 0x64 },
        { XKB_KEY_F9, 0x65 },
        { XKB_KEY_F10, 0x6D },
        { XKB_KEY_F11, 0x67 },
        { XKB_KEY_F12, 0x6F },
        { XKB_KEY_Left, 0x7B },
        { XKB_KEY_Right, 0x7C },
        { XKB_KEY_Down, 0x7D },
        { XKB_KEY_Up, 0x7E },
    };
    return table;
}

} // namespace

std::optional<quint16> productKeyCode(quint32 x11Keycode)
{
    // The subtraction below is unsigned: keycode 7 would wrap round to 4294967295 instead of going
    // negative.
    if (x11Keycode < x11Offset)
        return std::nullopt;
    const auto found = evdevTable().constFind(x11Keycode - x11Offset);
    // An absent key must be told apart from code 0, which is a real result: keycode 38 becomes
    // evdev 30, KEY_A, and gives 0x00. Callers therefore test the optional, not the number.
    if (found == evdevTable().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<quint16> productKeyCodeForKeysym(quint32 keysym)
{
    // Matches the exact keysym, so letters, digits and the empty keysym 0 give nothing here.
    const auto found = keysymTable().constFind(keysym);
    if (found == keysymTable().constEnd())
        return std::nullopt;
    return *found;
}

} // namespace vantro::X11KeyCodeTable
