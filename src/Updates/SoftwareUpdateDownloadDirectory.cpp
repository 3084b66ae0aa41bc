#include "Updates/SoftwareUpdateDownloadDirectory.h"

#include "Support/SecureFileDescriptor.h"
#include "Updates/SoftwareUpdateTree.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdlib.h>

namespace vantro {

SoftwareUpdateDownloadDirectory::SoftwareUpdateDownloadDirectory(const QString& root)
{
    QDir().mkpath(root);
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/download-XXXXXX"));
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = QFile::decodeName(pattern);
}

SoftwareUpdateDownloadDirectory::~SoftwareUpdateDownloadDirectory()
{
    if (m_path.isEmpty())
        return;
    const SecureFileDescriptor parent(
        open(QFile::encodeName(QDir(m_path).filePath(QStringLiteral(".."))).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.isValid())
        SoftwareUpdateTree::removeAt(parent.get(), QDir(m_path).dirName());
}

QString SoftwareUpdateDownloadDirectory::archivePath() const
{
    return m_path + QStringLiteral("/archive");
}

void SoftwareUpdateDownloadDirectory::sweep(const QString& root)
{
    const SecureFileDescriptor parent(
        open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid())
        return;
    for (const QString& name :
        QDir(root).entryList({ QStringLiteral("download-*") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        SoftwareUpdateTree::removeAt(parent.get(), name);
}

} // namespace vantro
