/*
 * Reads a process's state from /proc and formats it for reports, with gdb supplying thread
 * backtraces. The readers share processEntry(), which returns empty bytes on failure, so a process
 * that has exited yields empty results rather than an error.
 */
#include "support/ProcessStatus.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace vantro::test {

QByteArray processEntry(qint64 pid, const char* entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> processStatFields(qint64 pid)
{
    const QByteArray stat = processEntry(pid, "stat");
    // The name may hold blanks and parentheses; it ends at the last ')'.
    const qsizetype afterName = stat.lastIndexOf(')');
    // Skips the parenthesis and the blank after it: "7 (a) b) S 1" gives "S" and "1".
    return afterName < 0 ? QList<QByteArray>() : stat.mid(afterName + 2).trimmed().split(' ');
}

QByteArray processCommand(qint64 pid)
{
    return processEntry(pid, "comm").trimmed();
}

QString describeProcess(qint64 pid)
{
    const auto read = [pid](const char* entry) {
        const QByteArray text = processEntry(pid, entry).simplified();
        return text.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(text);
    };
    // One arg() call with three values fills the places in a single pass, so a "%2" inside a
    // process name stays as it is.
    return QStringLiteral("stat %1, wchan %2, syscall %3").arg(read("stat"), read("wchan"), read("syscall"));
}

void printThreads(qint64 pid)
{
    if (pid <= 0 || QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return;
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"),
        { QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-ex"),
            QStringLiteral("thread apply all bt 25") });
    // Waits at most 60 seconds; whatever gdb has printed by then is reported.
    gdb.waitForFinished(60000);
    std::fprintf(
        stderr, "The threads of process %lld:\n%s\n", static_cast<long long>(pid), gdb.readAll().constData());
}

} // namespace vantro::test
