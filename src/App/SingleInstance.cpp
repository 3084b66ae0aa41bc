#include "App/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vantro {

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::Outcome SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Outcome::primary;
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(serviceName,
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Outcome::primary;
    bus.unregisterObject(objectPath);
    QDBusMessage show = QDBusMessage::createMethodCall(
        serviceName, objectPath, QStringLiteral("com.halvorane.Vantro.Application"), QStringLiteral("Show"));
    const QDBusMessage answer = bus.call(show, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage
        && !bus.interface()->isServiceRegistered(serviceName).value())
        return Outcome::primary;
    return Outcome::forwarded;
}

void SingleInstance::Show()
{
    Q_EMIT showRequested();
}

} // namespace vantro
