#include "App/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace vantro {

namespace {

const QString unresponsiveChinese = QStringLiteral("Vantro 已在运行，但没有响应。请结束它后再打开 Vantro。");
const QString unresponsiveEnglish
    = QStringLiteral("Vantro is already running but not responding. Quit it, then open Vantro again.");

// A notification server that does not answer within a second is not waited for.
void notifyDesktop(QDBusConnection& bus)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    notify << QStringLiteral("Vantro") << uint(0) << QStringLiteral("vantro") << QStringLiteral("Vantro")
           << unresponsiveChinese + QLatin1Char('\n') + unresponsiveEnglish << QStringList() << QVariantMap()
           << int(-1);
    notify.setAutoStartService(false);
    bus.call(notify, QDBus::Block, 1000);
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

bool SingleInstance::registerName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto reply = bus.interface()->registerService(serviceName,
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

SingleInstance::Outcome SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Outcome::primary;
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (registerName())
        return Outcome::primary;
    QDBusMessage show = QDBusMessage::createMethodCall(
        serviceName, objectPath, QStringLiteral("com.halvorane.Vantro.Application"), QStringLiteral("Show"));
    show.setAutoStartService(false);
    const QDBusMessage answer = bus.call(show, QDBus::Block, int(showTimeout.count()));
    if (answer.type() == QDBusMessage::ReplyMessage) {
        bus.unregisterObject(objectPath);
        return Outcome::forwarded;
    }
    // The owner went away before it answered (or while this process asked): the name is
    // free, and this process starts as the one instance.
    if (!bus.interface()->isServiceRegistered(serviceName).value() && registerName())
        return Outcome::primary;
    bus.unregisterObject(objectPath);
    return Outcome::unresponsive;
}

void SingleInstance::reportUnresponsive()
{
    const QByteArray text = unresponsiveChinese.toUtf8() + '\n' + unresponsiveEnglish.toUtf8() + '\n';
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        notifyDesktop(bus);
}

void SingleInstance::Show()
{
    Q_EMIT showRequested();
}

} // namespace vantro
