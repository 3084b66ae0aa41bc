/*
 * Sends one Notify call and drops the reply, errors included, so a notification that cannot be
 * shown goes unreported.
 */
#include "Platform/Session/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace vantro {

void notifyDesktop(
    const QString& applicationName, const QString& icon, const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // The 0 replaces no earlier notification, and -1 leaves the expiry time to the server.
    notify << applicationName << uint(0) << icon << summary << body << QStringList() << QVariantMap()
           << int(-1);
    // Keeps the bus from launching a server just for this.
    notify.setAutoStartService(false);
    bus.call(notify, QDBus::Block, 1000);
}

} // namespace vantro
