#pragma once

#include "Product/OnboardingActionKind.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class ContinuousClock;
class ProductCoordinator;

// The product work the main window runs while it is shown, and the coordinator operations
// its screens start. While running: the host's launch, the permission poll every 0.75 s
// (during onboarding and the ready phase, or while the repair sheet is up) and the sign-in
// countdown while one of its deadlines runs. Stopped (the window hidden, or the application
// quitting), nothing runs; once the application's loop has ended the poll and the countdown
// never run again.
//
// The operations a screen starts are spawned, so the click that asked for them returns at
// once; each does nothing once the coordinator is gone. Main thread.
class ProductWindowActivity final {
public:
    static constexpr std::chrono::milliseconds permissionPollInterval { 750 };

    // `launch` is awaited each time the activity starts; `clock` is what the permission poll
    // sleeps on (the system's continuous clock when absent).
    ProductWindowActivity(ProductCoordinator& coordinator, std::function<QCoro::Task<>()> launch,
        std::shared_ptr<ContinuousClock> clock = {});
    ~ProductWindowActivity();
    ProductWindowActivity(const ProductWindowActivity&) = delete;
    ProductWindowActivity& operator=(const ProductWindowActivity&) = delete;

    // The window shows: the launch starts unless it is still running, then the background
    // work follows the coordinator.
    void start();
    // The coordinator changed: starts or stops the poll and the countdown to match it.
    void sync();
    // The window hides: everything stops.
    void stop();
    // The application's event loop has ended: everything stops for good.
    void applicationLoopEnded();

    bool isRunning() const { return m_running; }
    bool isLaunchRunning() const { return m_launch.isValid() && !m_launch.isFinished(); }
    bool isPermissionPollRunning() const { return m_poll.isValid() && !m_poll.isFinished(); }
    bool isLoginCountdownRunning() const { return m_countdown.isValid() && !m_countdown.isFinished(); }

    // Whether the coordinator's state calls for the permission poll, or for the countdown.
    static bool wantsPermissionPoll(const ProductCoordinator& coordinator);
    static bool wantsLoginCountdown(const ProductCoordinator& coordinator);

    // --- operations the screens start ---
    void refreshPermissions();
    void performOnboardingAction(OnboardingActionKind kind);
    // Skipping and completing the voice test are the same operation.
    void finishVoiceTest();
    // Repairs the permission the repair sheet asks for at the moment it is pressed.
    void repairPresentedPermission();

private:
    void restartPoll();
    void restartCountdown();

    ProductCoordinator& m_coordinator;
    std::function<QCoro::Task<>()> m_launchAction;
    std::shared_ptr<ContinuousClock> m_ownedClock;
    ContinuousClock* m_clock;
    bool m_running = false;
    bool m_loopEnded = false;
    Task<> m_launch;
    Task<> m_poll;
    std::optional<bool> m_pollFlag;
    Task<> m_countdown;
    std::optional<bool> m_countdownFlag;
};

} // namespace vantro
