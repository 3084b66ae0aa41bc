/*
 * Maps the three decisions to static strings and other values to "?", so the result is never null.
 */
#include "Input/Task3HotkeyDecision.h"

namespace vantro {

const char* debugName(Task3HotkeyDecision decision)
{
    switch (decision) {
    case Task3HotkeyDecision::passThrough:
        return "passThrough";
    case Task3HotkeyDecision::suppress:
        return "suppress";
    case Task3HotkeyDecision::triggerAndSuppress:
        return "triggerAndSuppress";
    }
    return "?";
}

} // namespace vantro
