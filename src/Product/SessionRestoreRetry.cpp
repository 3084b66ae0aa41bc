/*
 * Runs one delayed restore at a time. `schedule` and `networkRegained` both go through `start`,
 * which replaces the waiting task and gives it a new generation; `run` compares that number after
 * each wait and either schedules again or settles.
 */
#include "Product/SessionRestoreRetry.h"

#include "Product/ProductPresentation.h"
#include "Support/ContinuousClock.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

#include <QObject>

#include <algorithm>

namespace vantro {

SessionRestoreRetry::SessionRestoreRetry(QObject* owner, std::shared_ptr<ContinuousClock> clock, Hooks hooks)
    : m_owner(owner)
    , m_clock(std::move(clock))
    , m_hooks(std::move(hooks))
{
}

SessionRestoreRetry::~SessionRestoreRetry()
{
    m_task.cancel();
}

void SessionRestoreRetry::schedule()
{
    if (!m_clock)
        return;
    m_pending = true;
    Clock::Duration delay = m_delay;
    // The waits run 5, 10, 20, 40, then 60 seconds. A requested wait of 30 lifts the first to 30,
    // yet the next back-off is still 10.
    if (m_requestedWait)
        delay = std::max<Clock::Duration>(
            delay, std::chrono::seconds(ProductPresentation::saturatedWaitSeconds(*m_requestedWait)));
    delay = std::min<Clock::Duration>(delay, maximumDelay);
    m_delay = std::min<Clock::Duration>(m_delay * 2, maximumDelay);
    start(delay);
}

void SessionRestoreRetry::cancel()
{
    m_pending = false;
    // Makes a run that is already past its sleep give up at its next check.
    ++m_generation;
    m_delay = firstDelay;
    m_task.cancel();
}

void SessionRestoreRetry::networkRegained()
{
    if (!m_pending || m_isRestoring)
        return;
    start(Clock::Duration::zero());
}

void SessionRestoreRetry::start(Clock::Duration delay)
{
    const std::uint64_t generation = ++m_generation;
    m_task.cancel();
    m_task = spawn([owner = m_owner, self = this, delay, generation](
                       std::stop_token token) { return run(owner, self, token, delay, generation); });
}

QCoro::Task<> SessionRestoreRetry::run(QPointer<QObject> owner, SessionRestoreRetry* self,
    std::stop_token token, Clock::Duration delay, std::uint64_t generation)
{
    if (delay > Clock::Duration::zero()) {
        // A copy of its own keeps the clock alive while sleeping.
        std::shared_ptr<ContinuousClock> clock = self->m_clock;
        QCoro::Task<> sleep = sleepFor(delay, token, *clock);
        co_await sleep;
    }
    // The owner is tested first: once it is gone, `self` may dangle and must not be read.
    if (!owner || token.stop_requested() || self->m_generation != generation)
        co_return;
    if (!self->m_pending || !self->m_hooks.mayRun())
        co_return;
    QCoro::Task<bool> restore = self->m_hooks.restore();
    const bool transient = co_await restore;
    if (!owner || self->m_generation != generation)
        co_return;
    if (transient)
        self->schedule();
    else
        self->m_pending = false;
}

} // namespace vantro
