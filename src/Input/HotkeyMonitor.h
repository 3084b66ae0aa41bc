#pragma once

#include "Input/FunctionKeyPolicy.h"
#include "Platform/Keyboard/HotkeyEventTapping.h"

#include <functional>
#include <memory>

namespace vantro {

// Fires a callback when the Fn key is pressed and released on its own: feeds every event
// of the keyboard tap through FunctionKeyPolicy and calls the callback, synchronously,
// on each trigger. Main thread only.
class HotkeyMonitor {
public:
    explicit HotkeyMonitor(std::shared_ptr<HotkeyEventTapping> eventTap);
    ~HotkeyMonitor();
    HotkeyMonitor(const HotkeyMonitor&) = delete;
    HotkeyMonitor& operator=(const HotkeyMonitor&) = delete;

    // Stops first; true when the tap is active.
    bool start(std::function<void()> handler);
    // Stops the tap and forgets what the policy had seen.
    void stop();

    const FunctionKeyPolicy::State& policy() const { return m_policy; }

private:
    const std::shared_ptr<HotkeyEventTapping> m_eventTap;
    FunctionKeyPolicy::State m_policy;
    // What the tap's decision handler holds instead of the monitor itself.
    std::shared_ptr<HotkeyMonitor*> m_self;
};

} // namespace vantro
