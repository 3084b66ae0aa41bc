#pragma once

#include "Input/HotkeyDecision.h"
#include "Input/HotkeyInputEvent.h"

#include <QtGlobal>

namespace vantro {

// Decides, event by event, when the Fn key was pressed and released on its own: Fn went
// down with no other modifier (Caps Lock included) active, no key went down and no other
// modifier was added while it was held, and Fn came up with no modifier left. There is no
// time limit on the hold. After a trigger, a key-down and key-up of the companion key that
// some keyboards send with a Fn release are swallowed.
namespace FunctionKeyPolicy {

inline constexpr quint16 functionKeyCode = 63;
inline constexpr quint16 companionKeyCode = 179;

// The keyboard layer's modifier word: the device-independent modifiers in bits 16-31.
inline constexpr quint64 capsLockFlag = 0x10000;
inline constexpr quint64 shiftFlag = 0x20000;
inline constexpr quint64 controlFlag = 0x40000;
inline constexpr quint64 optionFlag = 0x80000;
inline constexpr quint64 commandFlag = 0x100000;
inline constexpr quint64 numericPadFlag = 0x200000;
inline constexpr quint64 helpFlag = 0x400000;
inline constexpr quint64 functionFlag = 0x800000;
inline constexpr quint64 deviceIndependentFlagsMask = 0xFFFF0000;

class State {
public:
    enum class CompanionFilterState { idle, awaitingKeyDown, awaitingKeyUp };

    HotkeyDecision update(const HotkeyInputEvent& event);

    bool functionPressed() const { return m_functionPressed; }
    bool standaloneCandidate() const { return m_standaloneCandidate; }
    CompanionFilterState companionFilterState() const { return m_companionFilterState; }

    friend bool operator==(const State&, const State&) = default;

private:
    HotkeyDecision decide(const HotkeyInputEvent& event);

    bool m_functionPressed = false;
    bool m_standaloneCandidate = false;
    CompanionFilterState m_companionFilterState = CompanionFilterState::idle;
};

} // namespace FunctionKeyPolicy

} // namespace vantro
