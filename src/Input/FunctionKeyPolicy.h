#pragma once

#include "Platform/Keyboard/HotkeyDecision.h"
#include "Platform/Keyboard/HotkeyInputEvent.h"

#include <QtGlobal>

namespace vantro {

// Decides, event by event, when the Fn key was pressed and released on its own: Fn went
// down with no other modifier (Caps Lock included) active, no key went down and no other
// modifier was added while it was held, and Fn came up with no modifier left. There is no
// time limit on the hold. After a trigger, a key-down and key-up of the companion key that
// some keyboards send with a Fn release are swallowed.
namespace FunctionKeyPolicy {

// The key some keyboards send down and up right after a Fn release.
inline constexpr quint16 companionKeyCode = 179;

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
