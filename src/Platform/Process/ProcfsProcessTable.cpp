#include "Platform/Process/ProcfsProcessTable.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vantro {

ProcfsProcessTable::ProcfsProcessTable(QString root)
    : m_root(std::move(root))
{
}

QList<qint32> ProcfsProcessTable::allProcessIdentifiers()
{
    QList<qint32> identifiers;
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        if (ok && pid > 1)
            identifiers.append(pid);
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

std::optional<qint32> ProcfsProcessTable::parentOf(qint32 processIdentifier)
{
    if (processIdentifier < 1)
        return std::nullopt;
    QFile file(m_root + u'/' + QString::number(processIdentifier) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parentFromStat(file.read(4096));
}

std::optional<qint32> ProcfsProcessTable::parentFromStat(QByteArrayView stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // ") S 1234 ..." : state, then the parent.
    const QList<QByteArray> fields = stat.sliced(close + 1).toByteArray().simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint32 parent = fields[1].toInt(&ok);
    if (!ok || parent < 1)
        return std::nullopt;
    return parent;
}

} // namespace vantro
