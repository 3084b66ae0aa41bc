#include "Support/LogFile.h"

#include "Support/SecureFile.h"

#include <QFileInfo>

#include <mutex>

namespace vantro {

namespace {

std::mutex& logFilesLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

LogFile::LogFile(QString filePath, qint64 maximumBytes)
    : m_filePath(std::move(filePath))
    , m_maximumBytes(maximumBytes)
{
}

void LogFile::append(const QByteArray& line) const
{
    const std::lock_guard guard(logFilesLock());
    try {
        const QFileInfo file(m_filePath);
        const auto directory = SecureFile::openDirectory(
            file.absolutePath(), SecureFile::DirectoryOptions { SecureFile::Creation::all, false });
        const QString name = SecureFile::safeName(file.fileName());
        qint64 size = 0;
        try {
            size = SecureFile::regularFileSize(m_filePath).value_or(0);
        } catch (const SecureFileError& error) {
            // A link or any other kind of entry at the name is never written through.
            if (error.code() == SecureFileError::Code::unsafePath)
                return;
        }
        // Both calls leave the file with mode 0600, repairing a wider mode.
        if (size + line.size() <= m_maximumBytes)
            SecureFile::appendAt(directory.get(), name, line, 0600);
        else
            SecureFile::writeAt(directory.get(), name, line, 0600);
    } catch (const SecureFileError&) {
        // The line is lost; the file stays as it was.
    }
}

} // namespace vantro
