#include "Updates/SoftwareUpdateInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {

SoftwareUpdateInstaller::SoftwareUpdateInstaller(QString prefix)
    : m_prefix(QDir::cleanPath(std::move(prefix)))
{
}

QString SoftwareUpdateInstaller::runningPrefix()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

const QStringList& SoftwareUpdateInstaller::preservedFiles()
{
    static const QStringList files { QStringLiteral("share/vantro/VantroInstallReceipt.json") };
    return files;
}

bool SoftwareUpdateInstaller::isUserOwnedPrefix() const
{
    struct stat status { };
    const QByteArray path = QFile::encodeName(m_prefix);
    if (lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
        return false;
    const QByteArray parent = QFile::encodeName(QFileInfo(m_prefix).absolutePath());
    return access(path.constData(), W_OK) == 0 && access(parent.constData(), W_OK) == 0;
}

std::optional<QString> SoftwareUpdateInstaller::makeStagingDirectory() const
{
    const QFileInfo info(m_prefix);
    QByteArray pattern = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".update-XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return QFile::decodeName(pattern);
}

bool SoftwareUpdateInstaller::install(const QString& stagingDirectory) const
{
    for (const QString& relative : preservedFiles()) {
        const QString from = m_prefix + u'/' + relative;
        const QString to = stagingDirectory + u'/' + relative;
        const QFileInfo source(from);
        if (!source.isFile() || source.isSymLink() || QFileInfo::exists(to))
            continue;
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::copy(from, to))
            return false;
    }
    // The installed tree is readable by everyone, as it was before.
    if (chmod(QFile::encodeName(stagingDirectory).constData(), 0755) != 0)
        return false;
    const QByteArray staged = QFile::encodeName(stagingDirectory);
    const QByteArray prefix = QFile::encodeName(m_prefix);
    if (renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, prefix.constData(), RENAME_EXCHANGE) != 0)
        return false;
    // The old install now sits at the staging path.
    QDir(stagingDirectory).removeRecursively();
    return true;
}

bool SoftwareUpdateInstaller::launchAfterExit(pid_t waitFor, const QString& executable)
{
    if (!QFileInfo(executable).isAbsolute())
        return false;
    // The waiting is a tiny shell loop; the pid and the path reach it as positional arguments.
    static const QString script
        = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"");
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), script, QStringLiteral("vantro-relaunch"), QString::number(waitFor),
            executable });
}

} // namespace vantro
