/*
 * Gives a decision's enumerator name as a string literal, which callers must not free, or "?" for
 * other values.
 */
#include "Platform/Keyboard/HotkeyDecision.h"

namespace vantro {

const char* debugName(HotkeyDecision decision)
{
    switch (decision) {
    case HotkeyDecision::passThrough:
        return "passThrough";
    case HotkeyDecision::suppress:
        return "suppress";
    case HotkeyDecision::triggerAndSuppress:
        return "triggerAndSuppress";
    }
    return "?";
}

} // namespace vantro
