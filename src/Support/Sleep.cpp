/*
 * Turns a clock alarm into a wait that a stop token can cut short. The awaiter arms the alarm and
 * the stop callback on one shared Suspension; the first to fire resumes the coroutine and the
 * other then finds nothing to do.
 */
#include "Support/Sleep.h"

#include "Support/Suspension.h"
#include "Support/Task.h"

#include <memory>
#include <optional>

namespace vantro {

namespace {

class SleepAwaiter {
public:
    SleepAwaiter(Clock::Instant deadline, std::stop_token token, Clock& clock)
        : m_deadline(deadline)
        , m_token(std::move(token))
        , m_clock(clock)
    {
    }

    bool await_ready() const { return m_token.stop_requested() || m_clock.now() >= m_deadline; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        Q_ASSERT(detail::isMainThread());
        m_suspension = std::make_shared<detail::Suspension>(handle);
        // The callback holds only a weak reference, so it does nothing once the awaiter is gone.
        m_alarm = m_clock.schedule(m_deadline, [weak = std::weak_ptr(m_suspension)] {
            if (const auto suspension = weak.lock())
                suspension->resume();
        });
        m_stop = detail::resumeLaterOnStop(m_token, m_suspension);
    }

    void await_resume()
    {
        m_stop.reset();
        m_alarm.reset();
        // Checked last, so a stop that has arrived by now wins even when the deadline has passed
        // too.
        throwIfCancelled(m_token);
    }

private:
    Clock::Instant m_deadline;
    std::stop_token m_token;
    Clock& m_clock;
    std::shared_ptr<detail::Suspension> m_suspension;
    std::unique_ptr<Clock::Alarm> m_alarm;
    std::unique_ptr<detail::StopRegistration> m_stop;
};

} // namespace

QCoro::Task<> sleepUntil(Clock::Instant deadline, std::stop_token token, Clock& clock)
{
    co_await SleepAwaiter(deadline, std::move(token), clock);
}

QCoro::Task<> sleepFor(Clock::Duration duration, std::stop_token token, Clock& clock)
{
    // The deadline is fixed at the call, so time spent before awaiting the returned task counts
    // towards the sleep.
    return sleepUntil(clock.now() + duration, std::move(token), clock);
}

} // namespace vantro
