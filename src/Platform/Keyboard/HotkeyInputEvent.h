#pragma once

#include <QtGlobal>

namespace vantro {

// The product's virtual key codes of the keys the shortcuts treat specially, and the keyboard
// layer's modifier word: the device-independent modifiers in bits 16-31.
namespace HotkeyKeys {

inline constexpr quint16 functionKeyCode = 63;
inline constexpr quint16 rightOptionKeyCode = 61;
inline constexpr quint16 escapeKeyCode = 53;

inline constexpr quint64 capsLockFlag = 0x10000;
inline constexpr quint64 shiftFlag = 0x20000;
inline constexpr quint64 controlFlag = 0x40000;
inline constexpr quint64 optionFlag = 0x80000;
inline constexpr quint64 commandFlag = 0x100000;
inline constexpr quint64 numericPadFlag = 0x200000;
inline constexpr quint64 helpFlag = 0x400000;
inline constexpr quint64 functionFlag = 0x800000;
inline constexpr quint64 deviceIndependentFlagsMask = 0xFFFF0000;

} // namespace HotkeyKeys

// One keyboard event as the Fn policy sees it. Key codes are the product's virtual key
// codes; flags are the keyboard layer's modifier word (HotkeyKeys).
class HotkeyInputEvent {
public:
    enum class Kind { flagsChanged, keyDown, keyUp };

    // A modifier key (the Fn key included) went down or up; `flags` are the modifiers held
    // after the change.
    static HotkeyInputEvent flagsChanged(quint16 keyCode, quint64 flags)
    {
        return HotkeyInputEvent(Kind::flagsChanged, keyCode, flags);
    }
    static HotkeyInputEvent keyDown(quint16 keyCode) { return HotkeyInputEvent(Kind::keyDown, keyCode, 0); }
    static HotkeyInputEvent keyUp(quint16 keyCode) { return HotkeyInputEvent(Kind::keyUp, keyCode, 0); }

    Kind kind() const { return m_kind; }
    quint16 keyCode() const { return m_keyCode; }
    // The modifier flags of a flags-changed event; 0 for the others.
    quint64 flags() const { return m_flags; }

    friend bool operator==(const HotkeyInputEvent&, const HotkeyInputEvent&) = default;

private:
    HotkeyInputEvent(Kind kind, quint16 keyCode, quint64 flags)
        : m_kind(kind)
        , m_keyCode(keyCode)
        , m_flags(flags)
    {
    }

    Kind m_kind;
    quint16 m_keyCode;
    quint64 m_flags;
};

} // namespace vantro
