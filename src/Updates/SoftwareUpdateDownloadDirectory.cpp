/*
 * Owns a private temporary directory holding one archive file while it is downloaded. make() must
 * succeed before append(), and finishWriting() then tells whether the data was written out. The
 * destructor removes the directory with its contents, and sweep() removes directories left under
 * the same root.
 */
#include "Updates/SoftwareUpdateDownloadDirectory.h"

#include "Support/SecureFileDescriptor.h"
#include "Updates/SoftwareUpdateTree.h"

#include <QDir>

#include <fcntl.h>
#include <stdlib.h>

namespace vantro {

SoftwareUpdateDownloadDirectory::~SoftwareUpdateDownloadDirectory()
{
    m_archive.close();
    if (m_path.isEmpty())
        return;
    const SecureFileDescriptor parent(
        open(QFile::encodeName(QDir(m_path).filePath(QStringLiteral(".."))).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.isValid())
        SoftwareUpdateTree::removeAt(parent.get(), QDir(m_path).dirName());
}

bool SoftwareUpdateDownloadDirectory::make(const QString& root)
{
    if (!m_path.isEmpty())
        return false;
    QDir().mkpath(root);
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/download-XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    // Set before the archive is opened, so the destructor removes the directory even when that
    // open fails.
    m_path = QFile::decodeName(pattern);
    m_archive.setFileName(archivePath());
    return m_archive.open(
        QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SoftwareUpdateDownloadDirectory::archivePath() const
{
    return m_path + QStringLiteral("/archive");
}

bool SoftwareUpdateDownloadDirectory::append(const QByteArray& piece)
{
    return m_archive.isOpen() && m_archive.write(piece) == piece.size();
}

bool SoftwareUpdateDownloadDirectory::finishWriting()
{
    if (!m_archive.isOpen())
        return false;
    // Writes are buffered, so a full disk may show only here. close() ignores errors of its own
    // flush, so this result is kept first.
    const bool flushed = m_archive.flush();
    m_archive.close();
    return flushed && m_archive.error() == QFileDevice::NoError;
}

void SoftwareUpdateDownloadDirectory::sweep(const QString& root)
{
    const SecureFileDescriptor parent(
        open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid())
        return;
    // Matches by name alone, so it must run while no live object has its directory under this
    // root. Symbolic links are left out.
    for (const QString& name :
        QDir(root).entryList({ QStringLiteral("download-*") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        SoftwareUpdateTree::removeAt(parent.get(), name);
}

} // namespace vantro
