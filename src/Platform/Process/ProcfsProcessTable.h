#pragma once

#include "Platform/Process/ProcessTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace vantro {

// The process table of /proc (or another directory laid out like it).
class ProcfsProcessTable final : public ProcessTable {
public:
    explicit ProcfsProcessTable(QString root = QStringLiteral("/proc"));

    QList<qint32> allProcessIdentifiers() override;
    std::optional<qint32> parentOf(qint32 processIdentifier) override;

    // The parent field of a /proc/PID/stat line: the fourth field, counted after the last
    // ')' because the command name in parentheses may itself hold spaces and ')'.
    static std::optional<qint32> parentFromStat(QByteArrayView stat);

private:
    QString m_root;
    QByteArray m_rootPath;
};

} // namespace vantro
