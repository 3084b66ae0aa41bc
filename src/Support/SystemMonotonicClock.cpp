/*
 * Reads the steady clock and fires alarms through single-shot Qt timers. Qt counts in milliseconds
 * while deadlines are finer, so each timeout checks the clock again and either re-arms the timer
 * or posts the callback.
 */
#include "Support/SystemMonotonicClock.h"

#include "Support/ClockAlarmDelivery.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vantro {

namespace {

Clock::Instant monotonicNow()
{
    return Clock::Instant(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

class TimerAlarm final : public Clock::Alarm {
public:
    TimerAlarm(Clock::Instant deadline, std::function<void()> fire)
        : m_deadline(deadline)
        , m_delivery(std::move(fire))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { onTimeout(); });
        arm();
    }

private:
    void arm()
    {
        // Rounded up so the timer does not aim before the deadline: 1.2 ms left becomes 2 ms. A
        // deadline already past is raised to 0 and fires from the event loop, not inside the
        // constructor.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - monotonicNow());
        m_timer.start(std::max(remaining, std::chrono::milliseconds(0)));
    }

    void onTimeout()
    {
        // Woken early: wait for what is left, without posting.
        if (monotonicNow() < m_deadline) {
            arm();
            return;
        }
        m_delivery.post();
    }

    Clock::Instant m_deadline;
    detail::ClockAlarmDelivery m_delivery;
    QTimer m_timer;
};

} // namespace

Clock::Instant SystemMonotonicClock::now() const
{
    return monotonicNow();
}

std::unique_ptr<Clock::Alarm> SystemMonotonicClock::schedule(Instant deadline, std::function<void()> fire)
{
    return std::make_unique<TimerAlarm>(deadline, std::move(fire));
}

SystemMonotonicClock& SystemMonotonicClock::shared()
{
    static SystemMonotonicClock clock;
    return clock;
}

} // namespace vantro
