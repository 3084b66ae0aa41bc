#include "support/MappedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace vantro::test {

bool isMapped(const char* fileName)
{
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

QStringList mappedFiles()
{
    // A line: address perms offset dev inode pathname; the path is the rest of the line (it
    // may hold spaces) and is absent for anonymous mappings. /proc files report no size, so
    // the file is read to its end rather than by lines up to a size.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash + 1));
        if (!files.contains(path))
            files << path;
    }
    return files;
}

} // namespace vantro::test
