#include "Updates/SoftwareUpdateTree.h"

#include "Support/SecureFileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

// The names in a directory, "." and ".." left out; nothing when it cannot be read.
std::optional<QList<QByteArray>> namesIn(int directory)
{
    // fdopendir takes the descriptor over: it gets a duplicate of its own.
    const int duplicate = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return std::nullopt;
    DIR* stream = fdopendir(duplicate);
    if (!stream) {
        ::close(duplicate);
        return std::nullopt;
    }
    rewinddir(stream);
    QList<QByteArray> names;
    while (const dirent* entry = readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    closedir(stream);
    return names;
}

SecureFileDescriptor openChild(int directory, const QByteArray& name)
{
    return SecureFileDescriptor(
        openat(directory, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

constexpr mode_t ownerRights = S_IRWXU;

// Opens a directory of this user's to empty it: one that withholds its owner's rights is
// given them back. The change goes through a descriptor of the directory itself (never its
// name, which could meanwhile be a link), and only to a directory this user owns.
SecureFileDescriptor openToEmpty(int directory, const QByteArray& name)
{
    SecureFileDescriptor child = openChild(directory, name);
    if (!child.isValid()) {
        if (errno != EACCES)
            return {};
        // Unreadable (mode 0, say): opened by path only, which needs no right on it.
        const SecureFileDescriptor path(
            openat(directory, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status { };
        if (!path.isValid() || fstat(path.get(), &status) != 0 || status.st_uid != geteuid())
            return {};
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(path.get());
        if (chmod(self.constData(), (status.st_mode & 07777) | ownerRights) != 0)
            return {};
        return openChild(directory, name);
    }
    struct stat status { };
    if (fstat(child.get(), &status) == 0 && status.st_uid == geteuid()
        && (status.st_mode & ownerRights) != ownerRights)
        fchmod(child.get(), (status.st_mode & 07777) | ownerRights);
    return child;
}

bool removeAt(int directory, const QByteArray& name, int depth)
{
    struct stat status { };
    if (fstatat(directory, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return unlinkat(directory, name.constData(), 0) == 0 || errno == ENOENT;
    if (depth > SoftwareUpdateTree::maximumDepth)
        return false;
    const SecureFileDescriptor child = openToEmpty(directory, name);
    if (!child.isValid())
        return false;
    const auto names = namesIn(child.get());
    bool removed = names.has_value();
    for (const QByteArray& entry : names.value_or(QList<QByteArray> {}))
        removed = removeAt(child.get(), entry, depth + 1) && removed;
    return unlinkat(directory, name.constData(), AT_REMOVEDIR) == 0 && removed;
}

bool listInto(int directory, const QString& prefix, int depth, SoftwareUpdateTree::Listing& listing)
{
    if (depth > SoftwareUpdateTree::maximumDepth)
        return false;
    const auto names = namesIn(directory);
    if (!names)
        return false;
    for (const QByteArray& name : *names) {
        const QString path = prefix + QFile::decodeName(name);
        struct stat status { };
        if (fstatat(directory, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        listing.modes.insert(path, status.st_mode);
        if (!S_ISDIR(status.st_mode)) {
            listing.files << path;
            continue;
        }
        listing.directories << path;
        const SecureFileDescriptor child = openChild(directory, name);
        if (!child.isValid() || !listInto(child.get(), path + u'/', depth + 1, listing))
            return false;
    }
    return true;
}

} // namespace

bool SoftwareUpdateTree::removeAt(int directory, const QString& name)
{
    return vantro::removeAt(directory, QFile::encodeName(name), 0);
}

std::optional<SoftwareUpdateTree::Listing> SoftwareUpdateTree::list(int directory)
{
    Listing listing;
    if (!listInto(directory, QString(), 0, listing))
        return std::nullopt;
    listing.files.sort();
    listing.directories.sort();
    return listing;
}

} // namespace vantro
