#pragma once

#include "Platform/Keyboard/HotkeyDecision.h"
#include "Platform/Keyboard/HotkeyInputEvent.h"

#include <functional>

namespace vantro {

// A system-wide observer of keyboard events that asks a decision handler about each one,
// on the main thread.
class HotkeyEventTapping {
public:
    using DecisionHandler = std::function<HotkeyDecision(const HotkeyInputEvent&)>;

    virtual ~HotkeyEventTapping() = default;

    // Stops any earlier observation, then starts observing; true when active.
    virtual bool start(DecisionHandler handler) = 0;
    virtual void stop() = 0;
};

} // namespace vantro
