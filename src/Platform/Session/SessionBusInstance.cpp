/*
 * Decides at start-up whether this process is the session's one instance. claim exports the
 * object, tries for the name and, when that is taken, calls Show on the owner; in the owner that
 * call arrives in the Show slot and comes out as showRequested. The object stays exported only
 * when the claim ends as owned.
 */
#include "Platform/Session/SessionBusInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vantro {

SessionBusInstance::SessionBusInstance(
    QString serviceName, QString objectPath, std::chrono::milliseconds showTimeout, QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_objectPath(std::move(objectPath))
    , m_showTimeout(showTimeout)
{
}

bool SessionBusInstance::registerName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without queueing, a taken name is refused at once, rather than passing to this process later
    // when its owner exits.
    const auto reply = bus.interface()->registerService(m_serviceName,
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

SessionBusInstance::Claim SessionBusInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::owned;
    // Exported before the name is requested, because another process may call Show as soon as the
    // name has an owner.
    bus.registerObject(m_objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (registerName())
        return Claim::owned;
    QDBusMessage show
        = QDBusMessage::createMethodCall(m_serviceName, m_objectPath, interfaceName, QStringLiteral("Show"));
    show.setAutoStartService(false);
    const QDBusMessage answer = bus.call(show, QDBus::Block, int(m_showTimeout.count()));
    if (answer.type() == QDBusMessage::ReplyMessage) {
        bus.unregisterObject(m_objectPath);
        return Claim::forwarded;
    }
    // The owner went away before it answered (or while this process asked): the name is
    // free, and this process starts as the one instance.
    if (!bus.interface()->isServiceRegistered(m_serviceName).value() && registerName())
        return Claim::owned;
    bus.unregisterObject(m_objectPath);
    return Claim::unresponsive;
}

void SessionBusInstance::Show()
{
    Q_EMIT showRequested();
}

} // namespace vantro
