#include "Updates/SoftwareUpdateInstaller.h"

#include "Support/SecureFile.h"
#include "Updates/SoftwareUpdateTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantro {
namespace {

// Opens the directory at a path relative to `directory`, one component at a time, never
// following a link; with `create`, missing components are made (0755).
SecureFileDescriptor openRelativeDirectory(int directory, const QString& relative, bool create = false)
{
    SecureFileDescriptor current(fcntl(directory, F_DUPFD_CLOEXEC, 0));
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray name = QFile::encodeName(part);
        if (create && mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST)
            return {};
        SecureFileDescriptor next(
            openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isValid())
            return {};
        current = std::move(next);
    }
    return current;
}

// The contents of a regular file at a relative path, links refused anywhere on the way.
std::optional<QByteArray> readRelative(int directory, const QString& relative, qint64 maximumBytes)
{
    const QFileInfo info(relative);
    const SecureFileDescriptor parent = openRelativeDirectory(directory, info.path());
    if (!parent.isValid())
        return std::nullopt;
    try {
        return SecureFile::readAt(parent.get(), info.fileName(), maximumBytes);
    } catch (const SecureFileError&) {
        return std::nullopt;
    }
}

bool writeRelative(int directory, const QString& relative, const QByteArray& contents)
{
    const QFileInfo info(relative);
    const SecureFileDescriptor parent = openRelativeDirectory(directory, info.path(), true);
    if (!parent.isValid())
        return false;
    try {
        SecureFile::writeAt(parent.get(), info.fileName(), contents, 0644);
        return true;
    } catch (const SecureFileError&) {
        return false;
    }
}

bool sameDirectory(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

SoftwareUpdateInstaller::SoftwareUpdateInstaller(QString prefix)
    : m_prefix(QDir::cleanPath(std::move(prefix)))
    , m_name(QFileInfo(m_prefix).fileName())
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

std::optional<QStringList> SoftwareUpdateInstaller::parseManifest(const QByteArray& contents)
{
    QStringList entries;
    for (const QByteArray& line : contents.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString entry = QFile::decodeName(line);
        if (entry.startsWith(u'/'))
            return std::nullopt;
        for (const QString& part : entry.split(u'/')) {
            if (part.isEmpty() || part == u"." || part == u"..")
                return std::nullopt;
        }
        entries << entry;
    }
    return entries;
}

bool SoftwareUpdateInstaller::holdsOnlyItsManifest(int prefix)
{
    const auto contents = readRelative(prefix, manifestPath, maximumManifestBytes);
    if (!contents)
        return false;
    const auto entries = parseManifest(*contents);
    if (!entries)
        return false;
    const QSet<QString> files(entries->begin(), entries->end());
    // Every directory on the way to a listed file is the install's own as well.
    QSet<QString> directories;
    for (const QString& entry : *entries) {
        for (qsizetype slash = entry.indexOf(u'/'); slash > 0; slash = entry.indexOf(u'/', slash + 1))
            directories.insert(entry.left(slash));
    }
    const auto listing = SoftwareUpdateTree::list(prefix);
    if (!listing)
        return false;
    for (const QString& file : listing->files) {
        if (!files.contains(file))
            return false;
    }
    for (const QString& directory : listing->directories) {
        if (!directories.contains(directory))
            return false;
    }
    return true;
}

bool SoftwareUpdateInstaller::parentIsSafe() const
{
    struct stat status { };
    if (fstat(m_parentDirectory.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Anyone else who may write the parent (without the sticky bit) could rename the prefix
    // away and put something else under its name.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)
        return false;
    return faccessat(m_parentDirectory.get(), ".", W_OK, 0) == 0;
}

bool SoftwareUpdateInstaller::claim()
{
    m_prefixDirectory = {};
    m_parentDirectory = {};
    if (m_name.isEmpty() || m_name == u".." || m_name == u"." || !QFileInfo(m_prefix).isAbsolute())
        return false;
    m_parentDirectory = SecureFileDescriptor(
        open(QFile::encodeName(QFileInfo(m_prefix).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_parentDirectory.isValid() || !parentIsSafe()) {
        m_parentDirectory = {};
        return false;
    }
    SecureFileDescriptor prefix(openat(m_parentDirectory.get(), QFile::encodeName(m_name).constData(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status { };
    if (!prefix.isValid() || fstat(prefix.get(), &status) != 0 || status.st_uid != geteuid()
        || faccessat(prefix.get(), ".", W_OK, 0) != 0 || !holdsOnlyItsManifest(prefix.get())) {
        m_parentDirectory = {};
        return false;
    }
    m_prefixDirectory = std::move(prefix);
    m_prefixStatus = status;
    sweepStagingDirectories();
    return true;
}

bool SoftwareUpdateInstaller::stillClaimed() const
{
    if (!isClaimed() || !parentIsSafe())
        return false;
    struct stat atName { };
    if (fstatat(m_parentDirectory.get(), QFile::encodeName(m_name).constData(), &atName, AT_SYMLINK_NOFOLLOW)
            != 0
        || !S_ISDIR(atName.st_mode) || !sameDirectory(atName, m_prefixStatus) || atName.st_uid != geteuid())
        return false;
    return holdsOnlyItsManifest(m_prefixDirectory.get());
}

QString SoftwareUpdateInstaller::stagingPrefix() const
{
    return u'.' + m_name + QStringLiteral(".update-");
}

std::optional<QString> SoftwareUpdateInstaller::makeStagingDirectory() const
{
    if (!isClaimed())
        return std::nullopt;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = stagingPrefix() + QString::number(QRandomGenerator::system()->generate64(), 36);
        if (mkdirat(m_parentDirectory.get(), QFile::encodeName(name).constData(), 0700) == 0)
            return QFileInfo(m_prefix).path() + u'/' + name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void SoftwareUpdateInstaller::discard(const QString& stagingDirectory) const
{
    const QString name = QFileInfo(stagingDirectory).fileName();
    if (isClaimed() && name.startsWith(stagingPrefix()))
        SoftwareUpdateTree::removeAt(m_parentDirectory.get(), name);
}

void SoftwareUpdateInstaller::sweepStagingDirectories() const
{
    if (!isClaimed())
        return;
    const int duplicate = fcntl(m_parentDirectory.get(), F_DUPFD_CLOEXEC, 0);
    DIR* stream = duplicate >= 0 ? fdopendir(duplicate) : nullptr;
    if (!stream) {
        if (duplicate >= 0)
            ::close(duplicate);
        return;
    }
    rewinddir(stream);
    QStringList stale;
    while (const dirent* entry = readdir(stream)) {
        const QString name = QFile::decodeName(entry->d_name);
        struct stat status { };
        if (name.startsWith(stagingPrefix())
            && fstatat(m_parentDirectory.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && status.st_uid == geteuid())
            stale << name;
    }
    closedir(stream);
    for (const QString& name : stale)
        SoftwareUpdateTree::removeAt(m_parentDirectory.get(), name);
}

bool SoftwareUpdateInstaller::install(const QString& stagingDirectory)
{
    const QString stagingName = QFileInfo(stagingDirectory).fileName();
    const QByteArray staged = QFile::encodeName(stagingName);
    const QByteArray prefix = QFile::encodeName(m_name);
    if (!isClaimed() || !stagingName.startsWith(stagingPrefix()))
        return false;
    SecureFileDescriptor staging(
        openat(m_parentDirectory.get(), staged.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat stagingStatus { };
    auto fail = [&] {
        discard(stagingDirectory);
        return false;
    };
    if (!staging.isValid() || fstat(staging.get(), &stagingStatus) != 0)
        return fail();

    for (const QString& relative : preservedFiles()) {
        const auto contents = readRelative(m_prefixDirectory.get(), relative, maximumManifestBytes);
        if (contents && !writeRelative(staging.get(), relative, *contents))
            return fail();
    }
    // The new tree lists what it holds, so the next update knows it for Vantro's own.
    const auto listing = SoftwareUpdateTree::list(staging.get());
    if (!listing)
        return fail();
    QStringList entries = listing->files;
    if (!entries.contains(manifestPath))
        entries << manifestPath;
    entries.sort();
    if (!writeRelative(staging.get(), manifestPath, QFile::encodeName(entries.join(u'\n')) + '\n'))
        return fail();
    // The installed tree is readable by everyone, as it was before.
    if (fchmod(staging.get(), 0755) != 0)
        return fail();

    if (!stillClaimed())
        return fail();
    if (renameat2(m_parentDirectory.get(), staged.constData(), m_parentDirectory.get(), prefix.constData(),
            RENAME_EXCHANGE)
        != 0)
        return fail();
    // Between the last check and the exchange something else may have been put at either
    // name: put it back as it was rather than remove what is not the old install.
    struct stat atPrefix { };
    struct stat atStaging { };
    const bool exchanged
        = fstatat(m_parentDirectory.get(), prefix.constData(), &atPrefix, AT_SYMLINK_NOFOLLOW) == 0
        && fstatat(m_parentDirectory.get(), staged.constData(), &atStaging, AT_SYMLINK_NOFOLLOW) == 0
        && sameDirectory(atPrefix, stagingStatus) && sameDirectory(atStaging, m_prefixStatus);
    if (!exchanged) {
        renameat2(m_parentDirectory.get(), staged.constData(), m_parentDirectory.get(), prefix.constData(),
            RENAME_EXCHANGE);
        return false;
    }
    // The old install now sits at the staging name; the new one is the prefix.
    SoftwareUpdateTree::removeAt(m_parentDirectory.get(), stagingName);
    m_prefixDirectory = std::move(staging);
    m_prefixStatus = stagingStatus;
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
