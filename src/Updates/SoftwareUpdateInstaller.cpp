/*
 * Swaps an unpacked release into the place of the installed one and starts the new program.
 * claim() comes first: it opens the parent and the prefix and records the prefix's identity, and
 * staging, cleaning up and installing do nothing without it. A release is then unpacked into a
 * directory from makeStagingDirectory() and handed to install(), which completes the tree, checks
 * the prefix again and exchanges the two names. After a successful exchange the object holds the
 * new tree as its claimed prefix. The relaunch is static and needs no claim.
 */
#include "Updates/SoftwareUpdateInstaller.h"

#include "Platform/Process/OutlivingSpawnAttributes.h"
#include "Support/SecureFile.h"
#include "Updates/SoftwareUpdateManifest.h"
#include "Updates/SoftwareUpdateTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace vantro {
namespace {

// Opens the directory at a path relative to `directory`, one component at a time, never
// following a link; with `create`, missing components are made (0755).
SecureFileDescriptor openRelativeDirectory(int directory, const QString& relative, bool create = false)
{
    // The walk replaces its descriptor at each component, so it starts from a duplicate and leaves
    // the caller's own open.
    SecureFileDescriptor current(fcntl(directory, F_DUPFD_CLOEXEC, 0));
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray name = QFile::encodeName(part);
        // An existing entry is accepted here; whether it is really a directory is settled by the
        // open below.
        if (create && mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST)
            return {};
        // O_NOFOLLOW guards only the last component of a path, which is why each component is
        // opened separately: opening "share/vantro" in one call would follow a link at "share".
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
    // QFileInfo only splits the text here. For a bare file name path() gives ".", which opens the
    // starting directory itself.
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

// The permission bits of the regular file at a relative path; nothing for anything else.
std::optional<mode_t> permissionsOfRelative(int directory, const QString& relative)
{
    const QFileInfo info(relative);
    const SecureFileDescriptor parent = openRelativeDirectory(directory, info.path());
    struct stat status { };
    if (!parent.isValid()
        || fstatat(parent.get(), QFile::encodeName(info.fileName()).constData(), &status, AT_SYMLINK_NOFOLLOW)
            != 0
        || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The mask drops the set-user-ID, set-group-ID and sticky bits, so they are not carried to a
    // copy.
    return static_cast<mode_t>(status.st_mode & 0777);
}

// Missing parent directories are created, so a release without share/vantro can still receive its
// manifest and receipt.
bool writeRelative(int directory, const QString& relative, const QByteArray& contents, mode_t mode = 0644)
{
    const QFileInfo info(relative);
    const SecureFileDescriptor parent = openRelativeDirectory(directory, info.path(), true);
    if (!parent.isValid())
        return false;
    try {
        SecureFile::writeAt(parent.get(), info.fileName(), contents, mode);
        return true;
    } catch (const SecureFileError&) {
        return false;
    }
}

// Device and inode identify a directory whatever its name. The number cannot pass to another
// directory while a descriptor keeps this one open.
bool sameDirectory(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// m_name is taken from the cleaned path, so m_prefix has to stay declared before it. Cleaning also
// drops a trailing slash: "/opt/vantro/" would otherwise give an empty name.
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

// Each step runs only if the one before gave a result, so a manifest that is missing or does not
// parse counts as a prefix that is not Vantro's own.
bool SoftwareUpdateInstaller::holdsOnlyItsManifest(int prefix)
{
    const auto contents = readRelative(prefix, manifestPath, maximumManifestBytes);
    const auto manifest = contents ? SoftwareUpdateManifest::parse(*contents) : std::nullopt;
    const auto listing = manifest ? SoftwareUpdateTree::list(prefix) : std::nullopt;
    return listing && manifest->covers(*listing);
}

std::optional<std::int64_t> SoftwareUpdateInstaller::releaseBuild() const
{
    if (!isClaimed())
        return std::nullopt;
    const auto contents = readRelative(m_prefixDirectory.get(), releaseBuildPath, 64);
    return contents ? parseReleaseBuild(*contents) : std::nullopt;
}

std::optional<std::int64_t> SoftwareUpdateInstaller::parseReleaseBuild(const QByteArray& contents)
{
    const QByteArray digits = contents.trimmed();
    // The digits are checked first because toLongLong would also take a sign. " 210\n" gives 210,
    // "+210" gives nothing, and a number too large for 64 bits fails in the conversion.
    if (digits.isEmpty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool parsed = false;
    const qint64 build = digits.toLongLong(&parsed);
    return parsed ? std::optional<std::int64_t>(build) : std::nullopt;
}

bool SoftwareUpdateInstaller::parentIsSafe() const
{
    // Mode 0755 goes on to the write check, 0775 is refused, and 1777 passes because the sticky
    // bit keeps other users from renaming entries they do not own.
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
    // An earlier claim is dropped first, so a failed call leaves the installer unclaimed.
    // m_prefixDirectory is set only after every check has passed, since isClaimed() looks at
    // nothing else.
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
    // This has to follow the assignment above, because the sweep returns at once when nothing is
    // claimed. A second claim() therefore also removes a staging directory that is still in use.
    sweepStagingDirectories();
    return true;
}

bool SoftwareUpdateInstaller::stillClaimed() const
{
    if (!isClaimed() || !parentIsSafe())
        return false;
    // The name is looked up afresh, because the open descriptor would still lead to the old
    // directory after it had been renamed away. The manifest is checked again for files added
    // since the claim.
    struct stat atName { };
    if (fstatat(m_parentDirectory.get(), QFile::encodeName(m_name).constData(), &atName, AT_SYMLINK_NOFOLLOW)
            != 0
        || !S_ISDIR(atName.st_mode) || !sameDirectory(atName, m_prefixStatus) || atName.st_uid != geteuid())
        return false;
    return holdsOnlyItsManifest(m_prefixDirectory.get());
}

QString SoftwareUpdateInstaller::stagingPrefix() const
{
    // For a prefix named "vantro" this is ".vantro.update-". discard(), the sweep and install()
    // recognise staging directories by it, so a change here has to suit all three.
    return u'.' + m_name + QStringLiteral(".update-");
}

std::optional<QString> SoftwareUpdateInstaller::makeStagingDirectory() const
{
    if (!isClaimed())
        return std::nullopt;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = stagingPrefix() + QString::number(QRandomGenerator::system()->generate64(), 36);
        // mkdirat never adopts an existing entry, so success means the directory is new. Only a
        // name already taken is worth another try; other errors would repeat.
        if (mkdirat(m_parentDirectory.get(), QFile::encodeName(name).constData(), 0700) == 0)
            return QFileInfo(m_prefix).path() + u'/' + name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void SoftwareUpdateInstaller::discard(const QString& stagingDirectory) const
{
    // Only the last component is used, looked up in the claimed parent. The name test keeps the
    // prefix itself from being removed.
    const QString name = QFileInfo(stagingDirectory).fileName();
    if (isClaimed() && name.startsWith(stagingPrefix()))
        SoftwareUpdateTree::removeAt(m_parentDirectory.get(), name);
}

void SoftwareUpdateInstaller::sweepStagingDirectories() const
{
    if (!isClaimed())
        return;
    // closedir() also closes the descriptor it reads from, so the stream gets a duplicate and the
    // parent stays open. When fdopendir() fails, the duplicate is still ours to close.
    const int duplicate = fcntl(m_parentDirectory.get(), F_DUPFD_CLOEXEC, 0);
    DIR* stream = duplicate >= 0 ? fdopendir(duplicate) : nullptr;
    if (!stream) {
        if (duplicate >= 0)
            ::close(duplicate);
        return;
    }
    // A duplicate shares its read position with the original, so an earlier sweep would have left
    // it at the end.
    rewinddir(stream);
    // Names are collected first, so that entries are not removed while the directory is being
    // read.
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
    // For use before the exchange only: afterwards the staging name may hold the old install,
    // which discard() would delete.
    auto fail = [&] {
        discard(stagingDirectory);
        return false;
    };
    if (!staging.isValid() || fstat(staging.get(), &stagingStatus) != 0)
        return fail();

    for (const QString& relative : preservedFiles()) {
        // Carried over with its bits: a receipt its owner made private stays private.
        const auto contents = readRelative(m_prefixDirectory.get(), relative, maximumManifestBytes);
        // A prefix without a receipt is no failure. Copying comes before the listing below, so the
        // manifest covers the receipt too.
        const auto permissions = permissionsOfRelative(m_prefixDirectory.get(), relative);
        if (contents && (!permissions || !writeRelative(staging.get(), relative, *contents, *permissions)))
            return fail();
    }
    // The new tree lists everything it holds, directories included, so the next update knows
    // it for Vantro's own whatever the release put in it (an empty directory too). The list is
    // put in place first so that it lists itself.
    if (!writeRelative(staging.get(), manifestPath, QByteArray()))
        return fail();
    const auto listing = SoftwareUpdateTree::list(staging.get());
    if (!listing
        || !writeRelative(
            staging.get(), manifestPath, SoftwareUpdateManifest::describing(*listing).serialized()))
        return fail();
    // The installed tree is readable by everyone, as it was before.
    if (fchmod(staging.get(), 0755) != 0)
        return fail();

    // Checked as late as possible, since filling the staged tree takes time in which the prefix
    // may change.
    if (!stillClaimed())
        return fail();
    // The exchange is atomic, so the prefix name always leads to a complete tree. It needs both
    // names to exist on one file system, which is why staging happens beside the prefix.
    if (renameat2(m_parentDirectory.get(), staged.constData(), m_parentDirectory.get(), prefix.constData(),
            RENAME_EXCHANGE)
        != 0)
        return fail();
    // Between the last check and the exchange something else may have been put at either
    // name: put it back as it was rather than remove what is not the old install.
    struct stat atPrefix { };
    struct stat atStaging { };
    // Each name must now hold the directory the other held: if the prefix was inode 10 and the
    // staged tree 20, the prefix name must show 20 and the staging name 10.
    const bool exchanged
        = fstatat(m_parentDirectory.get(), prefix.constData(), &atPrefix, AT_SYMLINK_NOFOLLOW) == 0
        && fstatat(m_parentDirectory.get(), staged.constData(), &atStaging, AT_SYMLINK_NOFOLLOW) == 0
        && sameDirectory(atPrefix, stagingStatus) && sameDirectory(atStaging, m_prefixStatus);
    if (!exchanged) {
        // A second exchange undoes the first. Nothing is removed on this path, because what lies
        // at either name is no longer known.
        renameat2(m_parentDirectory.get(), staged.constData(), m_parentDirectory.get(), prefix.constData(),
            RENAME_EXCHANGE);
        return false;
    }
    // The old install now sits at the staging name; the new one is the prefix.
    SoftwareUpdateTree::removeAt(m_parentDirectory.get(), stagingName);
    // The descriptor follows its directory through the rename, so it now refers to the prefix, and
    // releaseBuild() reads the new release. The status was taken before the mode change, which
    // does not matter, as only device and inode are compared.
    m_prefixDirectory = std::move(staging);
    m_prefixStatus = stagingStatus;
    return true;
}

bool SoftwareUpdateInstaller::launchAfterExit(pid_t waitFor, const QString& executable)
{
    if (!QFileInfo(executable).isAbsolute())
        return false;
    // The waiting is a tiny shell loop; the pid and the path reach it as positional arguments.
    static const char script[] = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"";
    const QByteArray pid = QByteArray::number(waitFor);
    const QByteArray path = QFile::encodeName(executable);
    // After -c and the script, sh takes the next argument as $0, so the pid becomes $1 and the
    // path $2. kill -0 sends no signal and only tests whether the process exists; exec then puts
    // the program in the shell's place.
    std::array<char*, 7> arguments { const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
        const_cast<char*>(script), const_cast<char*>("vantro-relaunch"), const_cast<char*>(pid.constData()),
        const_cast<char*>(path.constData()), nullptr };

    // The new release takes the old one's place: this process's session and process group.
    const OutlivingSpawnAttributes attributes(false);
    if (!attributes.get())
        return false;
    pid_t started = 0;
    // True means only that the shell was started; a program that later fails to run is not
    // reported here.
    return posix_spawn(&started, "/bin/sh", nullptr, attributes.get(), arguments.data(), environ) == 0;
}

} // namespace vantro
