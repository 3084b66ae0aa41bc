#pragma once

#include "Input/Task3HotkeyDecision.h"
#include "Input/Task3HotkeyInputEvent.h"

#include <functional>

namespace vantro {

// A system-wide observer of keyboard events that asks a decision handler about each one,
// on the main thread.
class Task3HotkeyEventTapping {
public:
    using DecisionHandler = std::function<Task3HotkeyDecision(const Task3HotkeyInputEvent&)>;

    virtual ~Task3HotkeyEventTapping() = default;

    // Stops any earlier observation, then starts observing; true when active.
    virtual bool start(DecisionHandler handler) = 0;
    virtual void stop() = 0;
};

} // namespace vantro
