#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace vantro {

// Finds the accessibility bus, and finds it again whenever it is lost, without its thread ever
// waiting: the bus's address is asked of the session bus with a call nobody waits for, and the
// connection to that address is opened on a thread of its own (opening it is a round trip to
// the bus's daemon, which may be slow, stopped or gone). Each connection opened goes to `opened`
// on the locator's thread, under a name of its own: a lost connection stays dead under its name.
//
// The bus is looked for when asked (look()), when the launcher that owns the bus's address
// appears anew on the session bus (it was restarted, or accessibility was switched off and on),
// and, every `recheck`, while the bus is gone but its launcher is there (its bus may come back
// at another address without the launcher changing hands). While the connection is open, or
// while there is no launcher to ask, nothing runs: an idle locator never wakes its thread.
//
// A daemon that lets a client connect and then never answers (stopped, hung) would hold QtDBus's
// one thread, and with it every connection of the process, for as long as it stays silent: the
// daemon must first answer a hello of a connection of the locator's own within
// `connectTimeout`. The thread that opens the connection is never waited for: the locator's
// going abandons a connection still being opened. At most one look is under way at a time.
// Used on the thread it was made on.
class AtspiBusLocator final : public QObject {
    Q_OBJECT

public:
    using Opened = std::function<void(const QDBusConnection&)>;

    static constexpr std::chrono::milliseconds addressTimeout { 1000 };
    static constexpr std::chrono::milliseconds connectTimeout { 1000 };
    static constexpr std::chrono::milliseconds recheck { 1000 };

    explicit AtspiBusLocator(Opened opened, QObject* parent = nullptr);
    ~AtspiBusLocator() override;

    // Looks for the bus, unless a look is under way.
    void look();
    bool looking() const { return m_looking; }
    // Whether a look is due after `recheck` (the bus is gone and its launcher is there).
    bool recheckDue() const { return m_recheck.isActive(); }
    // The connection last opened, open or lost since.
    const QDBusConnection& connection() const { return m_connection; }

    struct Opening;

private Q_SLOTS:
    void onLauncherChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onDisconnected();

private:
    void open(const QString& address);
    void opened(const QDBusConnection& connection);
    // The look came to nothing while the launcher is there: look again after `recheck`.
    void lookAgainLater();

    Opened m_opened;
    QDBusConnection m_connection;
    bool m_looking = false;
    int m_connections = 0;
    QTimer m_recheck;
    QDBusServiceWatcher* m_launcher = nullptr;
    // Shared with the thread that opens a connection, which may outlive the locator.
    std::shared_ptr<Opening> m_opening;
};

} // namespace vantro
