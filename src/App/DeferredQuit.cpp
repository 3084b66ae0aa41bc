/*
 * Runs the termination work and races its end against an alarm on the clock; both paths meet in
 * grant(), where the first to arrive sends the reply and the second returns at once.
 */
#include "App/DeferredQuit.h"

#include <QPointer>

namespace vantro {

DeferredQuit::DeferredQuit(Reply reply, Clock::Duration bound, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent)
    , m_reply(std::move(reply))
    , m_bound(bound)
    , m_clock(std::move(clock))
{
}

DeferredQuit::~DeferredQuit() = default;

void DeferredQuit::requestQuit()
{
    if (m_completed || !m_handler) {
        m_reply();
        return;
    }
    if (m_inFlight)
        return;
    m_inFlight = true;
    // Armed before run(), because a handler that ends without suspending reaches grant() inside
    // this very call.
    m_boundAlarm = m_clock->schedule(m_clock->now() + m_bound, [this] { grant(); });
    run(QPointer(this), m_handler);
}

QCoro::Task<> DeferredQuit::run(QPointer<DeferredQuit> self, TerminationHandler handler)
{
    try {
        co_await handler();
    } catch (...) {
        // The quit proceeds whatever the termination work ended with.
    }
    if (self)
        self->grant();
}

void DeferredQuit::grant()
{
    if (m_completed)
        return;
    m_boundAlarm.reset();
    m_inFlight = false;
    m_completed = true;
    m_reply();
}

} // namespace vantro
