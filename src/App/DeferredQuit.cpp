#include "App/DeferredQuit.h"

#include <QCoreApplication>
#include <QPointer>

namespace vantro {

DeferredQuit::DeferredQuit(Reply reply, QObject* parent)
    : QObject(parent)
    , m_reply(std::move(reply))
{
    if (!m_reply)
        m_reply = [] { QCoreApplication::exit(0); };
}

void DeferredQuit::requestQuit()
{
    if (m_completed || !m_handler) {
        m_reply();
        return;
    }
    if (m_inFlight)
        return;
    m_inFlight = true;
    run(QPointer(this), m_handler);
}

QCoro::Task<> DeferredQuit::run(QPointer<DeferredQuit> self, TerminationHandler handler)
{
    try {
        co_await handler();
    } catch (...) {
        // The quit proceeds whatever the termination work ended with.
    }
    if (!self)
        co_return;
    self->m_inFlight = false;
    self->m_completed = true;
    self->m_reply();
}

} // namespace vantro
