#include "Platform/Accessibility/AtspiBusLocator.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>

#include <dbus/dbus.h>

#include <mutex>
#include <thread>

#include <pthread.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString launcherName = u"org.a11y.Bus"_s;
const QString noConnectionName = u"vantro-accessibility-none"_s;

// Whether the daemon at `address` lets a client in and answers its hello within `bound`. Asked
// on a private connection of libdbus's, driven without blocking: a daemon that is stopped or hung
// accepts the socket and then says nothing, and libdbus's own handshake waits for it with no
// bound at all.
bool daemonAnswers(const QByteArray& address, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (connection == nullptr)
        return false;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    bool answered = false;
    DBusMessage* hello
        = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    dbus_uint32_t serial = 0;
    if (hello != nullptr && dbus_connection_send(connection, hello, &serial)) {
        while (!answered && !deadline.hasExpired()) {
            // False once the connection has closed.
            if (!dbus_connection_read_write(connection, static_cast<int>(deadline.remainingTime())))
                break;
            while (DBusMessage* message = dbus_connection_pop_message(connection)) {
                answered = answered
                    || (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN
                        && dbus_message_get_reply_serial(message) == serial);
                dbus_message_unref(message);
            }
        }
    }
    if (hello != nullptr)
        dbus_message_unref(hello);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return answered;
}

} // namespace

// What the locator and the thread opening a connection for it share. The thread touches QtDBus
// and the locator only under `mutex` and while `locator` is set, so the locator's going never
// waits for a daemon that keeps silent, and nothing is opened for a locator that has gone.
struct AtspiBusLocator::Opening {
    std::mutex mutex;
    AtspiBusLocator* locator = nullptr;
    // The name of the connection being opened; empty when none is.
    QString name;
};

AtspiBusLocator::AtspiBusLocator(Opened opened, QObject* parent)
    : QObject(parent)
    , m_opened(std::move(opened))
    , m_connection(noConnectionName)
    , m_opening(std::make_shared<Opening>())
{
    m_opening->locator = this;
    m_launcher = new QDBusServiceWatcher(
        launcherName, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(m_launcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &AtspiBusLocator::onLauncherChanged);
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(recheck);
    QObject::connect(&m_recheck, &QTimer::timeout, this, [this] {
        if (!m_connection.isConnected())
            look();
    });
}

AtspiBusLocator::~AtspiBusLocator()
{
    QString opening;
    {
        std::lock_guard lock(m_opening->mutex);
        m_opening->locator = nullptr;
        opening = m_opening->name;
    }
    // A connection opened for the locator that never reached it.
    if (!opening.isEmpty())
        QDBusConnection::disconnectFromBus(opening);
    if (m_connection.name() != noConnectionName)
        QDBusConnection::disconnectFromBus(m_connection.name());
}

void AtspiBusLocator::onLauncherChanged(const QString& name, const QString&, const QString& newOwner)
{
    // A new launcher runs a new bus: the connection to the old one is of no use even if the
    // old daemon still lingers.
    if (name == launcherName && !newOwner.isEmpty())
        look();
}

void AtspiBusLocator::onDisconnected()
{
    // The launcher may already name a bus at another address.
    if (!m_connection.isConnected())
        look();
}

void AtspiBusLocator::look()
{
    if (m_looking)
        return;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    m_recheck.stop();
    m_looking = true;
    const QDBusMessage request
        = QDBusMessage::createMethodCall(launcherName, u"/org/a11y/bus"_s, launcherName, u"GetAddress"_s);
    auto* watcher = new QDBusPendingCallWatcher(
        session.asyncCall(request, static_cast<int>(addressTimeout.count())), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> reply = *watcher;
        if (!reply.isError() && !reply.value().isEmpty()) {
            open(reply.value());
            return;
        }
        m_looking = false;
        // No launcher, and none the session bus could start: the watcher tells when one comes.
        const QString error = reply.error().name();
        if (error == "org.freedesktop.DBus.Error.ServiceUnknown"_L1
            || error == "org.freedesktop.DBus.Error.NameHasNoOwner"_L1)
            return;
        lookAgainLater();
    });
}

void AtspiBusLocator::lookAgainLater()
{
    if (!m_connection.isConnected())
        m_recheck.start();
}

void AtspiBusLocator::open(const QString& address)
{
    // Each connection under a name of its own: a name whose connection was lost keeps naming
    // that dead connection.
    const QString name = u"vantro-accessibility-"_s + QString::number(++m_connections);
    {
        std::lock_guard lock(m_opening->mutex);
        m_opening->name = name;
    }
    std::thread thread([opening = m_opening, address, name] {
        const bool answers = daemonAnswers(address.toUtf8(), connectTimeout);
        std::lock_guard lock(opening->mutex);
        AtspiBusLocator* const locator = opening->locator;
        if (locator == nullptr)
            return;
        // The daemon has just answered: QtDBus's own handshake with it is as quick.
        const QDBusConnection connection
            = answers ? QDBusConnection::connectToBus(address, name) : QDBusConnection(QString());
        QMetaObject::invokeMethod(
            locator, [locator, connection] { locator->opened(connection); }, Qt::QueuedConnection);
    });
    pthread_setname_np(thread.native_handle(), "bus-connect");
    thread.detach();
}

void AtspiBusLocator::opened(const QDBusConnection& connection)
{
    m_looking = false;
    {
        std::lock_guard lock(m_opening->mutex);
        m_opening->name.clear();
    }
    if (!connection.isConnected()) {
        if (!connection.name().isEmpty())
            QDBusConnection::disconnectFromBus(connection.name());
        lookAgainLater();
        return;
    }
    if (m_connection.name() != noConnectionName)
        QDBusConnection::disconnectFromBus(m_connection.name());
    m_connection = connection;
    m_recheck.stop();
    m_connection.connect(QString(), u"/org/freedesktop/DBus/Local"_s, u"org.freedesktop.DBus.Local"_s,
        u"Disconnected"_s, this, SLOT(onDisconnected()));
    m_opened(m_connection);
}

} // namespace vantro
