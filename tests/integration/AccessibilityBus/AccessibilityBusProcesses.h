#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace vantro::test {

// A stand-in for the bus launcher on a session bus of the test's own: its one method, the
// address of the accessibility bus it runs, and how often it was asked.
class Launcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    QString address;
    int asked = 0;

public Q_SLOTS:
    QString GetAddress()
    {
        ++asked;
        return address;
    }
};

// The processes of this test's own session (the machine may run other desktops beside it)
// whose command line holds `needle`.
QList<qint64> sessionProcessesWith(const QByteArray& needle);

// The parts of the accessibility bus: its launcher, its daemon and the registry on it.
QList<qint64> accessibilityBusProcesses();

// The accessibility bus's daemon alone (the one its launcher started).
QList<qint64> accessibilityBusDaemons();

// The dbus-daemon of a PrivateBus at `address` (its socket lies beside its configuration file);
// 0 when there is none.
qint64 privateBusDaemon(const QString& address);

} // namespace vantro::test
