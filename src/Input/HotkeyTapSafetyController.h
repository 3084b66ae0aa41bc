#pragma once

#include "Platform/Keyboard/HotkeyTapRecovering.h"

#include <array>
#include <functional>
#include <memory>

namespace vantro {

// Brings a keyboard tap back after the system stopped delivering to it: tears it down at
// once and re-installs it after 0.25, 0.5, 1, 2, 4 and 8 s on successive failures without
// a healthy event in between; after six it stays off until the next start. A re-install
// scheduled before a newer failure, a reset, or the controller's end does nothing.
// Main thread only.
class HotkeyTapSafetyController final : public HotkeyTapRecovering {
public:
    // Runs the action on the main thread after the delay in seconds.
    using Scheduler = std::function<void(double delaySeconds, std::function<void()> action)>;

    static constexpr std::array<double, 6> retryDelays = { 0.25, 0.5, 1, 2, 4, 8 };

    HotkeyTapSafetyController(TrustCheck accessibilityTrusted, Scheduler schedule);
    ~HotkeyTapSafetyController() override;
    HotkeyTapSafetyController(const HotkeyTapSafetyController&) = delete;
    HotkeyTapSafetyController& operator=(const HotkeyTapSafetyController&) = delete;

    // Production scheduling: a main-thread timer.
    static Scheduler mainThreadScheduler();

    // The recovery a platform tap builds for itself from its own trust check: this policy,
    // scheduled with `schedule`.
    static std::function<std::unique_ptr<HotkeyTapRecovering>(TrustCheck)> recovery(
        Scheduler schedule = mainThreadScheduler());

    // The tap stopped receiving: `stop` runs at once, `restart` later (its result is not
    // looked at).
    void handleTapDisabled(const std::function<void()>& stop, std::function<bool()> restart) override;
    // A start or stop of the tap: back-off from the beginning, pending re-installs void.
    void reset() override;
    // An event arrived: the tap is healthy again.
    void noteHealthyEvent() override { m_retryAttempt = 0; }

    int retryAttempt() const { return m_retryAttempt; }

private:
    TrustCheck m_accessibilityTrusted;
    Scheduler m_schedule;
    int m_retryAttempt = 0;
    int m_generation = 0;
    std::shared_ptr<HotkeyTapSafetyController*> m_self;
};

} // namespace vantro
