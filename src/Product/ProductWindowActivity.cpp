/*
 * Ties background work to the window being shown. start() spawns the host's launch, and sync()
 * compares what the coordinator calls for with the flags of the last restart, replacing the poll
 * or the countdown only when its answer changed. stop() cancels the kept tasks and forgets the
 * flags. The poll, the countdown and the screen operations hold a QPointer to the coordinator
 * rather than this object, and the screen operations are spawned without being kept, so stop()
 * does not reach them.
 */
#include "Product/ProductWindowActivity.h"

#include "Product/ProductCoordinator.h"
#include "Product/ProductPresentation.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"
#include "Support/SystemContinuousClock.h"

#include <QPointer>

namespace vantro {

// m_clock is initialised from m_ownedClock, so the latter must stay declared first in the class.
ProductWindowActivity::ProductWindowActivity(ProductCoordinator& coordinator,
    std::function<QCoro::Task<>()> launch, std::shared_ptr<ContinuousClock> clock)
    : m_coordinator(coordinator)
    , m_launchAction(std::move(launch))
    , m_ownedClock(std::move(clock))
    , m_clock(m_ownedClock ? m_ownedClock.get() : &SystemContinuousClock::shared())
{
}

ProductWindowActivity::~ProductWindowActivity()
{
    stop();
}

bool ProductWindowActivity::wantsPermissionPoll(const ProductCoordinator& coordinator)
{
    const ProductPhase::Kind phase = coordinator.phase().kind();
    return phase == ProductPhase::Kind::onboarding || phase == ProductPhase::Kind::ready
        || coordinator.isPermissionRepairPresented();
}

bool ProductWindowActivity::wantsLoginCountdown(const ProductCoordinator& coordinator)
{
    return coordinator.resendSecondsRemaining() > 0 || coordinator.verificationRetrySecondsRemaining() > 0
        || coordinator.isSMSRequestLocked();
}

// m_running must be set before sync(), which returns at once otherwise. A launch still running
// from an earlier start is not doubled.
void ProductWindowActivity::start()
{
    m_running = true;
    if (!isLaunchRunning() && m_launchAction)
        m_launch = spawn([launch = m_launchAction](std::stop_token) { return launch(); });
    sync();
}

void ProductWindowActivity::sync()
{
    if (!m_running || m_loopEnded)
        return;
    const bool poll = wantsPermissionPoll(m_coordinator);
    // An empty flag differs from both answers, so the first pass after stop() restarts even for
    // false, and that task ends at its own check. From then on true to true leaves the loop alone,
    // while true to false cancels it.
    if (m_pollFlag != poll) {
        m_pollFlag = poll;
        restartPoll();
    }
    const bool countdown = wantsLoginCountdown(m_coordinator);
    if (m_countdownFlag != countdown) {
        m_countdownFlag = countdown;
        restartCountdown();
    }
}

void ProductWindowActivity::stop()
{
    m_running = false;
    m_launch.cancel();
    m_poll.cancel();
    m_countdown.cancel();
    // Were the flags kept, a later start() with the same answers would see no change in sync(),
    // and the cancelled tasks would not be replaced.
    m_pollFlag.reset();
    m_countdownFlag.reset();
}

void ProductWindowActivity::applicationLoopEnded()
{
    m_loopEnded = true;
    stop();
}

void ProductWindowActivity::restartPoll()
{
    m_poll.cancel();
    // The clock is kept alive by the loop itself: a cancelled sleep still disarms its alarm.
    m_poll = spawn([coordinator = QPointer<ProductCoordinator>(&m_coordinator), clock = m_clock,
                       keep = m_ownedClock](std::stop_token token) -> QCoro::Task<> {
        // Asked once per task: a later change of the answer reaches the loop through sync(), which
        // cancels it.
        if (!coordinator || !wantsPermissionPoll(*coordinator))
            co_return;
        while (!token.stop_requested()) {
            // Refresh first, then sleep: a new poll does not wait for its first refresh, and the
            // 750 ms count from the end of one refresh, so a slow one does not overlap the next.
            QCoro::Task<> refresh = coordinator->refreshPermissions();
            co_await refresh;
            // Both can change during the await: stop() cancels the task, and the QPointer turns
            // null when the coordinator is destroyed.
            if (token.stop_requested() || !coordinator)
                co_return;
            try {
                QCoro::Task<> sleep = sleepFor(permissionPollInterval, token, *clock);
                co_await sleep;
            } catch (...) {
                // A cancelled or failed sleep goes on to the cancellation check.
            }
        }
    });
}

void ProductWindowActivity::restartCountdown()
{
    m_countdown.cancel();
    m_countdown = spawn(
        [coordinator = QPointer<ProductCoordinator>(&m_coordinator)](std::stop_token token) -> QCoro::Task<> {
            // wantsLoginCountdown() does not look at the phase, so this check is what keeps the
            // countdown to the signed-out phase.
            if (!coordinator || coordinator->phase().kind() != ProductPhase::Kind::signedOut)
                co_return;
            if (!wantsLoginCountdown(*coordinator))
                co_return;
            QCoro::Task<> run = coordinator->runLoginCountdown(token);
            co_await run;
        });
}

void ProductWindowActivity::refreshPermissions()
{
    spawn([coordinator = QPointer<ProductCoordinator>(&m_coordinator)](std::stop_token) -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->refreshPermissions();
    });
}

void ProductWindowActivity::performOnboardingAction(OnboardingActionKind kind)
{
    spawn(
        [coordinator = QPointer<ProductCoordinator>(&m_coordinator), kind](std::stop_token) -> QCoro::Task<> {
            if (coordinator)
                co_await coordinator->performOnboardingAction(kind);
        });
}

void ProductWindowActivity::finishVoiceTest()
{
    spawn([coordinator = QPointer<ProductCoordinator>(&m_coordinator)](std::stop_token) -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->finishVoiceTest();
    });
}

void ProductWindowActivity::repairPresentedPermission()
{
    spawn([coordinator = QPointer<ProductCoordinator>(&m_coordinator)](std::stop_token) -> QCoro::Task<> {
        if (!coordinator)
            co_return;
        // Worked out when the task runs, so the repair follows the coordinator's snapshot of that
        // moment; with nothing left to repair it does nothing.
        const std::optional<PermissionRepairPresentation> current = ProductPresentation::permissionRepair(
            coordinator->permissionSnapshot(), coordinator->language());
        if (current)
            co_await coordinator->repairPermission(current->permission);
    });
}

} // namespace vantro
