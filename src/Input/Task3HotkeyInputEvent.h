#pragma once

#include <QtGlobal>

namespace vantro {

// One keyboard event as the Fn policy sees it. Key codes are the product's virtual key
// codes; flags are the keyboard layer's modifier word (see Task3FunctionKeyPolicy).
class Task3HotkeyInputEvent {
public:
    enum class Kind { flagsChanged, keyDown, keyUp };

    // A modifier key (the Fn key included) went down or up; `flags` are the modifiers held
    // after the change.
    static Task3HotkeyInputEvent flagsChanged(quint16 keyCode, quint64 flags)
    {
        return Task3HotkeyInputEvent(Kind::flagsChanged, keyCode, flags);
    }
    static Task3HotkeyInputEvent keyDown(quint16 keyCode)
    {
        return Task3HotkeyInputEvent(Kind::keyDown, keyCode, 0);
    }
    static Task3HotkeyInputEvent keyUp(quint16 keyCode)
    {
        return Task3HotkeyInputEvent(Kind::keyUp, keyCode, 0);
    }

    Kind kind() const { return m_kind; }
    quint16 keyCode() const { return m_keyCode; }
    // The modifier flags of a flags-changed event; 0 for the others.
    quint64 flags() const { return m_flags; }

    friend bool operator==(const Task3HotkeyInputEvent&, const Task3HotkeyInputEvent&) = default;

private:
    Task3HotkeyInputEvent(Kind kind, quint16 keyCode, quint64 flags)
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
