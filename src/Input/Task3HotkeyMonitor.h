#pragma once

#include "Input/Task3FunctionKeyPolicy.h"
#include "Input/Task3HotkeyEventTapping.h"

#include <functional>
#include <memory>

namespace vantro {

// Fires a callback when the Fn key is pressed and released on its own: feeds every event
// of the keyboard tap through Task3FunctionKeyPolicy and calls the callback, synchronously,
// on each trigger. Main thread only.
class Task3HotkeyMonitor {
public:
    explicit Task3HotkeyMonitor(std::shared_ptr<Task3HotkeyEventTapping> eventTap);
    ~Task3HotkeyMonitor();
    Task3HotkeyMonitor(const Task3HotkeyMonitor&) = delete;
    Task3HotkeyMonitor& operator=(const Task3HotkeyMonitor&) = delete;

    // Stops first; true when the tap is active.
    bool start(std::function<void()> handler);
    // Stops the tap and forgets what the policy had seen.
    void stop();

    const Task3FunctionKeyPolicy::State& policy() const { return m_policy; }

private:
    const std::shared_ptr<Task3HotkeyEventTapping> m_eventTap;
    Task3FunctionKeyPolicy::State m_policy;
    // What the tap's decision handler holds instead of the monitor itself.
    std::shared_ptr<Task3HotkeyMonitor*> m_self;
};

} // namespace vantro
