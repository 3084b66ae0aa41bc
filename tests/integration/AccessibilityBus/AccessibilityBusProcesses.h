#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantro::test {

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
