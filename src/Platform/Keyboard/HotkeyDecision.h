#pragma once

namespace vantro {

// What happens to one keyboard event the Fn policy has seen.
enum class HotkeyDecision {
    // Deliver the event unchanged.
    passThrough,
    // Delete the event.
    suppress,
    // Delete the event and fire the shortcut.
    triggerAndSuppress,
};

const char* debugName(HotkeyDecision decision);

} // namespace vantro
