/*
 * Turns a sequence of keyboard events into decisions, triggering when the function key goes down
 * and up with no other key press or modifier in between. update() first deals with the companion
 * key press that may follow a trigger and hands the rest to decide(), which remembers whether the
 * function key is held and still a standalone candidate. Decisions depend on earlier events, so
 * one State has to see the events in order.
 */
#include "Input/Task3FunctionKeyPolicy.h"

namespace vantro::Task3FunctionKeyPolicy {

Task3HotkeyDecision State::update(const Task3HotkeyInputEvent& event)
{
    using Kind = Task3HotkeyInputEvent::Kind;
    switch (m_companionFilterState) {
    case CompanionFilterState::awaitingKeyDown:
        if (event.kind() == Kind::keyDown && event.keyCode() == companionKeyCode) {
            m_companionFilterState = CompanionFilterState::awaitingKeyUp;
            return Task3HotkeyDecision::suppress;
        }
        // Only the event right after a trigger can be the companion press. A different one ends
        // the wait and is decided normally.
        m_companionFilterState = CompanionFilterState::idle;
        break;
    case CompanionFilterState::awaitingKeyUp:
        m_companionFilterState = CompanionFilterState::idle;
        if (event.kind() == Kind::keyUp && event.keyCode() == companionKeyCode)
            return Task3HotkeyDecision::suppress;
        break;
    case CompanionFilterState::idle:
        break;
    }
    return decide(event);
}

Task3HotkeyDecision State::decide(const Task3HotkeyInputEvent& event)
{
    switch (event.kind()) {
    case Task3HotkeyInputEvent::Kind::flagsChanged: {
        const quint64 flags = event.flags() & deviceIndependentFlagsMask;
        if (event.keyCode() == functionKeyCode) {
            if (flags & functionFlag) {
                if (m_functionPressed)
                    return Task3HotkeyDecision::passThrough;
                m_functionPressed = true;
                // With Shift already held, the flags are more than functionFlag alone, so this
                // press passes through and its release cannot trigger.
                m_standaloneCandidate = flags == functionFlag;
                return m_standaloneCandidate ? Task3HotkeyDecision::suppress
                                             : Task3HotkeyDecision::passThrough;
            }
            if (!m_functionPressed)
                return Task3HotkeyDecision::passThrough;
            const bool wasCandidate = m_standaloneCandidate;
            m_functionPressed = false;
            m_standaloneCandidate = false;
            // A modifier still held at release cancels the trigger too. Both fields are already
            // cleared, so the next press starts afresh.
            if (!wasCandidate || flags != 0)
                return Task3HotkeyDecision::passThrough;
            m_companionFilterState = CompanionFilterState::awaitingKeyDown;
            return Task3HotkeyDecision::triggerAndSuppress;
        }
        if (m_functionPressed && (flags & ~functionFlag) != 0)
            m_standaloneCandidate = false;
        return Task3HotkeyDecision::passThrough;
    }
    case Task3HotkeyInputEvent::Kind::keyDown:
        if (m_functionPressed)
            m_standaloneCandidate = false;
        return Task3HotkeyDecision::passThrough;
    case Task3HotkeyInputEvent::Kind::keyUp:
        return Task3HotkeyDecision::passThrough;
    }
    return Task3HotkeyDecision::passThrough;
}

} // namespace vantro::Task3FunctionKeyPolicy
