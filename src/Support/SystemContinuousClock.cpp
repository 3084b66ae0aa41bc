/*
 * Reads boot time, which keeps counting while the system is suspended, and fires alarms on that
 * same clock. Each alarm owns a timer descriptor set to an absolute deadline; when it expires, the
 * notifier reports it readable, the expiry is read, and the callback handed over at construction
 * is posted through the delivery object.
 */
#include "Support/SystemContinuousClock.h"

#include "Support/ClockAlarmDelivery.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace vantro {

namespace {

Clock::Instant bootTimeNow()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return Clock::Instant(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

class TimerFdAlarm final : public Clock::Alarm {
public:
    TimerFdAlarm(Clock::Instant deadline, std::function<void()> fire)
        : m_delivery(std::move(fire))
    {
        // Non-blocking, so that a read without an expiry returns at once and does not stall the
        // event loop.
        m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create(CLOCK_BOOTTIME)");

        // An all-zero it_value would disarm the timer; the earliest deadline is 1 ns.
        const auto sinceOrigin = std::max(deadline.time_since_epoch(), Clock::Duration(1));
        // Splits the deadline into whole seconds and the rest: 2.5 s gives tv_sec 2 and tv_nsec
        // 500000000.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceOrigin);
        itimerspec timerSetting {};
        timerSetting.it_value.tv_sec = static_cast<time_t>(seconds.count());
        timerSetting.it_value.tv_nsec = static_cast<long>((sinceOrigin - seconds).count());
        // With an absolute time, a deadline already past expires at once, so no separate case is
        // needed.
        if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &timerSetting, nullptr) != 0) {
            // Saved first because close() may overwrite errno. The descriptor is closed by hand
            // since the destructor does not run when a constructor throws.
            const int error = errno;
            ::close(m_fd);
            throw std::system_error(error, std::generic_category(), "timerfd_settime");
        }

        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(
            m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { onReadable(); });
    }

    ~TimerFdAlarm() override
    {
        // The notifier must go before the descriptor it watches is closed.
        m_notifier.reset();
        ::close(m_fd);
    }

private:
    void onReadable()
    {
        std::uint64_t expirations = 0;
        if (::read(m_fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
            return; // spurious wake-up (EAGAIN): the timer has not expired yet
        // The timer has no repeat interval, so one expiry ends the watch.
        m_notifier->setEnabled(false);
        m_delivery.post();
    }

    int m_fd = -1;
    detail::ClockAlarmDelivery m_delivery;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

Clock::Instant SystemContinuousClock::now() const
{
    return bootTimeNow();
}

std::unique_ptr<Clock::Alarm> SystemContinuousClock::schedule(Instant deadline, std::function<void()> fire)
{
    return std::make_unique<TimerFdAlarm>(deadline, std::move(fire));
}

SystemContinuousClock& SystemContinuousClock::shared()
{
    static SystemContinuousClock clock;
    return clock;
}

} // namespace vantro
