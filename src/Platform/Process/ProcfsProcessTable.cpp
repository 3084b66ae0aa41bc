/*
 * Reads the process table straight from a procfs-style directory: one pass over the entry names
 * yields the identifiers, and each parent lookup opens that process's stat file afresh. Nothing is
 * cached between calls, so a process may vanish after being listed, and its parent then reads as
 * nothing.
 */
#include "Platform/Process/ProcfsProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantro {

ProcfsProcessTable::ProcfsProcessTable(QString root)
    : m_root(std::move(root))
    , m_rootPath(QFile::encodeName(m_root))
{
}

// Capture reads the whole table on the main thread at every press, while the microphone waits:
// plain system calls and a buffer on the stack, a few microseconds per process.
QList<qint32> ProcfsProcessTable::allProcessIdentifiers()
{
    QList<qint32> identifiers;
    DIR* directory = ::opendir(m_rootPath.constData());
    if (!directory)
        return identifiers;
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        const char* end = name + std::char_traits<char>::length(name);
        qint32 pid = 0;
        const auto [last, error] = std::from_chars(name, end, pid);
        // The whole name must be digits: "1234" is kept, "12ab" stops early, "self" fails to
        // parse, and 1 is left out.
        if (error == std::errc() && last == end && pid > 1)
            identifiers.append(pid);
    }
    ::closedir(directory);
    // readdir promises no order, so the identifiers are sorted ascending.
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

std::optional<qint32> ProcfsProcessTable::parentOf(qint32 processIdentifier)
{
    if (processIdentifier < 1)
        return std::nullopt;
    const QByteArray path = m_rootPath + '/' + QByteArray::number(processIdentifier) + "/stat";
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    // The parent sits near the start of the line, so one read is enough even if the tail is cut
    // off.
    char buffer[4096];
    ssize_t length = -1;
    do {
        length = ::read(descriptor, buffer, sizeof buffer);
    } while (length < 0 && errno == EINTR);
    ::close(descriptor);
    if (length <= 0)
        return std::nullopt;
    return parentFromStat(QByteArrayView(buffer, length));
}

std::optional<qint32> ProcfsProcessTable::parentFromStat(QByteArrayView stat)
{
    // For "42 (a) b) S 7 42" the last ')' leaves " S 7 42", which splits into S, 7, 42 and gives
    // parent 7.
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
