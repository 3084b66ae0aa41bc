/*
 * Finds processes by reading the command lines and environments under /proc, which ties it to
 * Linux. Accessibility processes count only if they carry this process's session bus address, so
 * those of another session, such as the desktop's, are left out. A private bus daemon is
 * recognised by its configuration file instead.
 */
#include "AccessibilityBusProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vantro::test {

QList<qint64> sessionProcessesWith(const QByteArray& needle)
{
    const QByteArray session = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // A process may have exited since the listing, or its environment may be unreadable to
        // this user; either way it is skipped.
        if (!command.open(QIODevice::ReadOnly) || !command.readAll().contains(needle)
            || !environment.open(QIODevice::ReadOnly))
            continue;
        // Entries are compared whole, so an address that merely begins with this one does not
        // match.
        if (environment.readAll().split('\0').contains(session))
            found.append(pid);
    }
    return found;
}

QList<qint64> accessibilityBusDaemons()
{
    return sessionProcessesWith("at-spi2/accessibility.conf");
}

QList<qint64> accessibilityBusProcesses()
{
    return sessionProcessesWith("at-spi-bus-launcher") + accessibilityBusDaemons()
        + sessionProcessesWith("at-spi2-registryd");
}

qint64 privateBusDaemon(const QString& address)
{
    // For example, "unix:path=/tmp/x/socket,guid=1" gives "/tmp/x/socket", and the daemon sought
    // has the argument "--config-file=/tmp/x/bus.conf".
    const QString path = address.section(QStringLiteral("unix:path="), 1).section(u',', 0, 0);
    if (path.isEmpty())
        return 0;
    const QByteArray configuration
        = "--config-file=" + QFileInfo(path).dir().filePath(QStringLiteral("bus.conf")).toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (command.open(QIODevice::ReadOnly) && command.readAll().split('\0').contains(configuration))
            return entry.toLongLong();
    }
    return 0;
}

} // namespace vantro::test
