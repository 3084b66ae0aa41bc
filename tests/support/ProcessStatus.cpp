#include "support/ProcessStatus.h"

#include <QFile>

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
    return QStringLiteral("stat %1, wchan %2, syscall %3").arg(read("stat"), read("wchan"), read("syscall"));
}

} // namespace vantro::test
