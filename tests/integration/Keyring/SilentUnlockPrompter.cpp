/*
 * Claims the prompter's name on a bus connection of its own and answers every method call there
 * with an empty reply, counting the BeginPrompting ones.
 */
#include "SilentUnlockPrompter.h"

#include <QDBusMessage>

namespace vantro::test {

namespace {

// The names under which gnome-keyring reaches its prompter.
const QString prompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");
const QString prompterPath = QStringLiteral("/org/gnome/keyring/Prompter");

} // namespace

SilentUnlockPrompter::SilentUnlockPrompter()
    : m_connection(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-prompter")))
{
    // The order matters: the object is in place before the name is claimed, so a caller that finds
    // the name also finds the object. A failed step skips the rest.
    m_registered = m_connection.isConnected() && m_connection.registerVirtualObject(prompterPath, this)
        && m_connection.registerService(prompterName);
}

SilentUnlockPrompter::~SilentUnlockPrompter()
{
    m_connection.unregisterService(prompterName);
    m_connection.unregisterObject(prompterPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-prompter"));
}

QString SilentUnlockPrompter::introspect(const QString&) const
{
    return {};
}

bool SilentUnlockPrompter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.member() == QStringLiteral("BeginPrompting")) {
        // Taken, and never shown, so its answer never comes.
        ++m_promptsBegun;
        // Ends only the call itself; nothing here ever calls back with a result.
        connection.send(message.createReply());
        return true;
    }
    // Other calls succeed too, whatever their member, and leave the count alone.
    connection.send(message.createReply());
    return true;
}

} // namespace vantro::test
