#pragma once

#include "Platform/Keyboard/HotkeyInputEvent.h"

#include <QHash>
#include <QSet>
#include <QtGlobal>
#include <optional>

struct input_event;

namespace vantro {

// Turns the raw events of the keyboard devices into the events the Fn policy judges, with
// the product's key codes and modifier word (FunctionKeyPolicy): the Fn key and the
// modifier keys become flags-changed events, other keys key-downs and key-ups, and a
// change of the Caps Lock light a flags-changed event of the Caps Lock key. Modifiers are
// tracked per device and combined, so Shift on one keyboard counts while Fn is held on
// another. Auto-repeat of a modifier changes nothing; of another key it is a key-down.
// Keeps no key history beyond which modifiers are down.
class EvdevHotkeyEventDecoder {
public:
    // The key code given to keys the product has no code for: they still count as a key
    // going down while Fn is held.
    static constexpr quint16 unknownKeyCode = 0xFFFF;

    std::optional<HotkeyInputEvent> decode(int device, const input_event& event);

    // The kernel dropped events of a device (its buffer overflowed).
    static bool isSyncDropped(const input_event& event);

    // The Caps Lock light as the device reported it when it was opened.
    void setCapsLock(bool on) { m_capsLock = on; }
    // A device is gone: the modifiers it held are released.
    void forgetDevice(int device) { m_heldByDevice.remove(device); }
    void reset();

    // The modifier word now.
    quint64 flags() const;

private:
    // The modifier keys (evdev codes) each device holds down.
    QHash<int, QSet<quint16>> m_heldByDevice;
    bool m_capsLock = false;
};

} // namespace vantro
