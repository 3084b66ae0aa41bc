/*
 * Turns a stream of key events into pass, suppress or trigger decisions. Each event first meets
 * the companion filter in `update`; what the filter does not swallow goes on to `decide`, which
 * follows the Fn hold. A trigger in `decide` arms the filter for the very next event.
 */
#include "Input/FunctionKeyPolicy.h"

namespace vantro::FunctionKeyPolicy {

HotkeyDecision State::update(const HotkeyInputEvent& event)
{
    using Kind = HotkeyInputEvent::Kind;
    switch (m_companionFilterState) {
    case CompanionFilterState::awaitingKeyDown:
        if (event.kind() == Kind::keyDown && event.keyCode() == companionKeyCode) {
            m_companionFilterState = CompanionFilterState::awaitingKeyUp;
            return HotkeyDecision::suppress;
        }
        // Only the event right after the trigger can be the companion's key-down; another event
        // ends the wait and is still judged below.
        m_companionFilterState = CompanionFilterState::idle;
        break;
    case CompanionFilterState::awaitingKeyUp:
        // Cleared before the test, so the filter ends here whether or not the key-up matches.
        m_companionFilterState = CompanionFilterState::idle;
        if (event.kind() == Kind::keyUp && event.keyCode() == companionKeyCode)
            return HotkeyDecision::suppress;
        break;
    case CompanionFilterState::idle:
        break;
    }
    return decide(event);
}

HotkeyDecision State::decide(const HotkeyInputEvent& event)
{
    switch (event.kind()) {
    case HotkeyInputEvent::Kind::flagsChanged: {
        const quint64 flags = event.flags() & HotkeyKeys::deviceIndependentFlagsMask;
        if (event.keyCode() == HotkeyKeys::functionKeyCode) {
            if (flags & HotkeyKeys::functionFlag) {
                // A repeated Fn-down must not make a spoiled hold a candidate again.
                if (m_functionPressed)
                    return HotkeyDecision::passThrough;
                m_functionPressed = true;
                // Equality rather than a bit test: Fn with Shift already held gives a larger
                // value, so the hold is no candidate and the event passes through.
                m_standaloneCandidate = flags == HotkeyKeys::functionFlag;
                return m_standaloneCandidate ? HotkeyDecision::suppress : HotkeyDecision::passThrough;
            }
            if (!m_functionPressed)
                return HotkeyDecision::passThrough;
            // Saved first, because each release clears both fields, even one that does not
            // trigger.
            const bool wasCandidate = m_standaloneCandidate;
            m_functionPressed = false;
            m_standaloneCandidate = false;
            if (!wasCandidate || flags != 0)
                return HotkeyDecision::passThrough;
            m_companionFilterState = CompanionFilterState::awaitingKeyDown;
            return HotkeyDecision::triggerAndSuppress;
        }
        // Once cleared, the candidate stays cleared until the next Fn-down, even if the added
        // modifier is released before Fn.
        if (m_functionPressed && (flags & ~HotkeyKeys::functionFlag) != 0)
            m_standaloneCandidate = false;
        return HotkeyDecision::passThrough;
    }
    case HotkeyInputEvent::Kind::keyDown:
        if (m_functionPressed)
            m_standaloneCandidate = false;
        return HotkeyDecision::passThrough;
    case HotkeyInputEvent::Kind::keyUp:
        return HotkeyDecision::passThrough;
    }
    return HotkeyDecision::passThrough;
}

} // namespace vantro::FunctionKeyPolicy
