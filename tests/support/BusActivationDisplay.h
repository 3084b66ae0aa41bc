#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QString>

namespace vantro::test {

// Programs the session bus starts (the keyring's prompter, a terminal's server) get the bus's
// own environment, which learns the test's X display only from this.
inline bool tellTheBusTheDisplay(const QDBusConnection& bus)
{
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("UpdateActivationEnvironment"));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    update << QVariant::fromValue(
        QMap<QString, QString> { { QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY") } });
    return bus.call(update, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

} // namespace vantro::test
