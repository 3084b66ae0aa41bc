/*
 * Connects the dictionary's file interface to SecureFile, adding only its own presence check.
 */
#include "Dictionary/SecureDictionaryFileSystem.h"

#include "Support/SecureFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace vantro {

bool SecureDictionaryFileSystem::fileExists(const QString& path) const
{
    struct stat status { };
    // lstat looks at the name itself, so even a dangling symbolic link counts as present and is
    // not mistaken for a missing dictionary.
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
        return true;
    }
    // Anything but a plain absence counts as present, so the read reports the problem.
    return errno != ENOENT && errno != ENOTDIR;
}

std::optional<QByteArray> SecureDictionaryFileSystem::readData(const QString& path, qint64 maximumBytes) const
{
    return SecureFile::read(path, maximumBytes);
}

void SecureDictionaryFileSystem::writeData(const QByteArray& data, const QString& path)
{
    SecureFile::write(data, path);
}

void SecureDictionaryFileSystem::createDirectory(const QString& path)
{
    // Called for the creation alone; the result of opening is not used.
    SecureFile::openDirectory(path, { SecureFile::Creation::all });
}

} // namespace vantro
