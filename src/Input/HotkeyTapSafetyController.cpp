/*
 * Schedules the return of a disabled keyboard tap with growing delays. A failure stops the tap,
 * takes a new generation number and books a restart that runs only if that number is still
 * current. Healthy events and `reset` return the delays to the start, but only `reset` also voids
 * a booked restart.
 */
#include "Input/HotkeyTapSafetyController.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace vantro {

HotkeyTapSafetyController::HotkeyTapSafetyController(TrustCheck accessibilityTrusted, Scheduler schedule)
    : m_accessibilityTrusted(std::move(accessibilityTrusted))
    , m_schedule(std::move(schedule))
    , m_self(std::make_shared<HotkeyTapSafetyController*>(this))
{
}

HotkeyTapSafetyController::~HotkeyTapSafetyController() = default;

HotkeyTapSafetyController::Scheduler HotkeyTapSafetyController::mainThreadScheduler()
{
    return [](double delaySeconds, std::function<void()> action) {
        // Rounded up so the timer is not set shorter than asked: 0.25 s gives 250 ms.
        const auto delay = std::chrono::milliseconds(static_cast<qint64>(std::ceil(delaySeconds * 1000)));
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(action));
    };
}

std::function<std::unique_ptr<HotkeyTapRecovering>(HotkeyTapRecovering::TrustCheck)>
HotkeyTapSafetyController::recovery(Scheduler schedule)
{
    // `schedule` is copied on each call, so the factory can build more than one controller.
    return [schedule = std::move(schedule)](TrustCheck trusted) -> std::unique_ptr<HotkeyTapRecovering> {
        return std::make_unique<HotkeyTapSafetyController>(std::move(trusted), schedule);
    };
}

void HotkeyTapSafetyController::handleTapDisabled(
    const std::function<void()>& stop, std::function<bool()> restart)
{
    if (stop)
        stop();
    // Advanced even when no restart follows, which voids one booked by an earlier failure.
    const int token = ++m_generation;
    if (!m_accessibilityTrusted())
        return;
    // Guards the index below: attempts 0 to 5 fit the six delays. A third failure in a row finds
    // 2, waits 1 s and leaves 3.
    if (m_retryAttempt > 5)
        return;
    const double delay = retryDelays[static_cast<std::size_t>(m_retryAttempt)];
    ++m_retryAttempt;
    std::weak_ptr<HotkeyTapSafetyController*> weakSelf = m_self;
    m_schedule(delay, [weakSelf, token, restart = std::move(restart)] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        HotkeyTapSafetyController& controller = **self;
        // Trust is asked again because it may have been withdrawn during the delay.
        if (controller.m_generation != token || !controller.m_accessibilityTrusted())
            return;
        if (restart)
            restart();
    });
}

void HotkeyTapSafetyController::reset()
{
    m_retryAttempt = 0;
    ++m_generation;
}

} // namespace vantro
