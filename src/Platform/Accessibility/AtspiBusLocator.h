#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace vantro {

class Worker;

// Finds the accessibility bus, and finds it again whenever it is lost, without its thread ever
// waiting: the bus's address is asked of the session bus with a call nobody waits for,
// and the connection to that address is opened on a thread of its own (opening it is a round
// trip to the bus's daemon, which may be slow or gone). Each connection opened goes to `opened`
// on the locator's thread, under a name of its own: a lost connection stays dead under its name.
//
// The bus is looked for when asked (look()), when the launcher that owns the bus's address
// appears anew on the session bus (it was restarted, or accessibility was switched off and on),
// and, after `recheck`, whenever the connection last opened has closed or none is open yet:
// a capture then finds the bus as soon as it is back, not only one capture later. At most one
// look is under way at a time. Used on the thread it was made on.
class AtspiBusLocator final : public QObject {
    Q_OBJECT

public:
    using Opened = std::function<void(const QDBusConnection&)>;

    static constexpr std::chrono::milliseconds addressTimeout { 1000 };
    static constexpr std::chrono::milliseconds recheck { 1000 };

    explicit AtspiBusLocator(Opened opened, QObject* parent = nullptr);
    ~AtspiBusLocator() override;

    // Looks for the bus, unless a look is under way.
    void look();
    bool looking() const { return m_looking; }
    // The connection last opened, open or lost since.
    const QDBusConnection& connection() const { return m_connection; }

private Q_SLOTS:
    void onLauncherChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void open(const QString& address);
    void opened(const QDBusConnection& connection);

    Opened m_opened;
    QDBusConnection m_connection;
    bool m_looking = false;
    int m_connections = 0;
    QTimer m_recheck;
    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<QObject> m_inbox;
};

} // namespace vantro
