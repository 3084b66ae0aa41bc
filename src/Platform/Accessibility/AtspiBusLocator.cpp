#include "Platform/Accessibility/AtspiBusLocator.h"

#include "Support/Worker.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString launcherName = u"org.a11y.Bus"_s;

} // namespace

AtspiBusLocator::AtspiBusLocator(Opened opened, QObject* parent)
    : QObject(parent)
    , m_opened(std::move(opened))
    , m_connection(u"vantro-accessibility-none"_s)
    , m_worker(std::make_unique<Worker>(u"accessibility bus"_s))
    // Lives on this object's thread for as long as a connection being opened may answer to it.
    , m_inbox(new QObject, [](QObject* inbox) { inbox->deleteLater(); })
{
    QDBusConnection::sessionBus().connect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
        u"org.freedesktop.DBus"_s, u"NameOwnerChanged"_s, { launcherName }, QString(), this,
        SLOT(onLauncherChanged(QString, QString, QString)));
    m_recheck.setInterval(recheck);
    QObject::connect(&m_recheck, &QTimer::timeout, this, [this] {
        if (!m_connection.isConnected())
            look();
    });
    m_recheck.start();
}

AtspiBusLocator::~AtspiBusLocator()
{
    if (m_connections > 0)
        QDBusConnection::disconnectFromBus(m_connection.name());
    QDBusConnection::sessionBus().disconnect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
        u"org.freedesktop.DBus"_s, u"NameOwnerChanged"_s, { launcherName }, QString(), this,
        SLOT(onLauncherChanged(QString, QString, QString)));
}

void AtspiBusLocator::onLauncherChanged(const QString& name, const QString&, const QString& newOwner)
{
    // A new launcher runs a new bus: the connection to the old one is of no use even if the
    // old daemon still lingers.
    if (name == launcherName && !newOwner.isEmpty())
        look();
}

void AtspiBusLocator::look()
{
    if (m_looking)
        return;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    m_looking = true;
    const QDBusMessage request
        = QDBusMessage::createMethodCall(launcherName, u"/org/a11y/bus"_s, launcherName, u"GetAddress"_s);
    auto* watcher = new QDBusPendingCallWatcher(
        session.asyncCall(request, static_cast<int>(addressTimeout.count())), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> reply = *watcher;
        if (reply.isError() || reply.value().isEmpty()) {
            // Looked for again at the next recheck or the next look.
            m_looking = false;
            return;
        }
        open(reply.value());
    });
}

void AtspiBusLocator::open(const QString& address)
{
    // Each connection under a name of its own: a name whose connection was lost keeps naming
    // that dead connection.
    const QString name = u"vantro-accessibility-"_s + QString::number(++m_connections);
    const QPointer<AtspiBusLocator> self(this);
    m_worker->post([self, inbox = m_inbox, address, name] {
        const QDBusConnection connection = QDBusConnection::connectToBus(address, name);
        QMetaObject::invokeMethod(
            inbox.get(),
            [self, connection, name] {
                if (self)
                    self->opened(connection);
                else
                    QDBusConnection::disconnectFromBus(name);
            },
            Qt::QueuedConnection);
    });
}

void AtspiBusLocator::opened(const QDBusConnection& connection)
{
    m_looking = false;
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(connection.name());
        return;
    }
    if (m_connection.name() != u"vantro-accessibility-none"_s)
        QDBusConnection::disconnectFromBus(m_connection.name());
    m_connection = connection;
    m_opened(m_connection);
}

} // namespace vantro
