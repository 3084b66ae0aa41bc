#include "Support/SecureFile.h"

#include <QFile>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

constexpr int directoryWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int directoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t privateDirectoryMode = 0700;

struct SplitPath {
    QStringList directories; // components below "/", in order
    QString name; // the last component
};

[[noreturn]] void throwSystem(int errorCode)
{
    throw SecureFileError::system(errorCode);
}

// Components of an absolute path, each checked before anything is opened.
QStringList components(const QString& absolutePath)
{
    if (!absolutePath.startsWith(QLatin1Char('/'))) {
        throw SecureFileError::unsafePath();
    }
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        throw SecureFileError::unsafePath();
    }
    for (const QString& part : parts) {
        SecureFile::safeName(part);
    }
    return parts;
}

SplitPath splitFilePath(const QString& absolutePath)
{
    QStringList parts = components(absolutePath);
    SplitPath split;
    split.name = parts.takeLast();
    split.directories = parts;
    return split;
}

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

// lstat of a name inside a directory; nothing when no entry exists.
std::optional<struct stat> statEntry(int directory, const QByteArray& name)
{
    struct stat status { };
    if (::fstatat(directory, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throwSystem(errno);
    }
    return status;
}

// statEntry of a name whose entry, when there is one, must be a regular file.
std::optional<struct stat> statRegularEntry(int directory, const QByteArray& name)
{
    const std::optional<struct stat> entry = statEntry(directory, name);
    if (entry && !S_ISREG(entry->st_mode)) {
        throw SecureFileError::unsafePath();
    }
    return entry;
}

// fstat of an opened file, refused unless it is a regular file: what the name led to may
// have been swapped since it was looked at.
struct stat statOpenedRegularFile(const SecureFileDescriptor& file)
{
    struct stat status { };
    if (::fstat(file.get(), &status) != 0) {
        throwSystem(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw SecureFileError::unsafePath();
    }
    return status;
}

void writeAll(int descriptor, const QByteArray& data)
{
    qsizetype offset = 0;
    while (offset < data.size()) {
        const ssize_t written
            = ::write(descriptor, data.constData() + offset, static_cast<size_t>(data.size() - offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystem(errno);
        }
        if (written == 0) {
            throwSystem(EIO);
        }
        offset += written;
    }
}

void syncDirectory(int directory, const SecureFile::Hooks& hooks)
{
    if (hooks.beforeDirectorySync) {
        hooks.beforeDirectorySync(directory);
    }
    if (::fsync(directory) != 0) {
        throwSystem(errno);
    }
}

// Opens one path component below parent; a symbolic link or a non-directory is refused.
SecureFileDescriptor openComponent(int parent, const QByteArray& name, int flags, bool& missing)
{
    missing = false;
    const int descriptor = ::openat(parent, name.constData(), flags);
    if (descriptor >= 0) {
        return SecureFileDescriptor(descriptor);
    }
    const int error = errno;
    if (error == ENOENT) {
        missing = true;
        return {};
    }
    if (error == ELOOP || error == ENOTDIR) {
        throw SecureFileError::unsafePath();
    }
    throwSystem(error);
}

void createComponent(int parent, const QByteArray& name)
{
    if (::mkdirat(parent, name.constData(), privateDirectoryMode) != 0) {
        if (errno == EEXIST) {
            return; // created meanwhile by someone else: opened and checked like any other
        }
        throwSystem(errno);
    }
    // The umask may have narrowed the mode; set it without following a link that might
    // have replaced the new directory.
    if (::fchmodat(parent, name.constData(), privateDirectoryMode, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == EOPNOTSUPP || error == ELOOP) {
            throw SecureFileError::unsafePath();
        }
        throwSystem(error);
    }
}

SecureFileDescriptor openDirectoryComponents(
    const QStringList& directories, const SecureFile::DirectoryOptions& options)
{
    if (directories.isEmpty()) {
        throw SecureFileError::unsafePath();
    }
    SecureFileDescriptor current(::open("/", directoryWalkFlags));
    if (!current.isValid()) {
        throwSystem(errno);
    }
    for (qsizetype index = 0; index < directories.size(); ++index) {
        const bool isFinal = index == directories.size() - 1;
        // Directories on the way need only search permission; the final one is opened for
        // real so it can be flushed and have its mode set.
        const int flags = isFinal ? directoryOpenFlags : directoryWalkFlags;
        const QByteArray name = encoded(directories[index]);
        bool missing = false;
        SecureFileDescriptor child = openComponent(current.get(), name, flags, missing);
        if (missing) {
            const bool mayCreate = options.creation == SecureFile::Creation::all
                || (options.creation == SecureFile::Creation::finalOnly && isFinal);
            if (!mayCreate) {
                throwSystem(ENOENT);
            }
            createComponent(current.get(), name);
            child = openComponent(current.get(), name, flags, missing);
            if (missing) {
                throwSystem(ENOENT);
            }
        }
        current = std::move(child);
    }
    if (options.restrictMode && ::fchmod(current.get(), privateDirectoryMode) != 0) {
        throwSystem(errno);
    }
    return current;
}

QString temporaryName(const QString& name)
{
    return QLatin1Char('.') + name + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Whether an entry is one of the temporaries temporaryName() gives for `name`.
bool isTemporaryOf(const QString& entry, const QString& name)
{
    const QString prefix = QLatin1Char('.') + name + QLatin1Char('.');
    if (!entry.startsWith(prefix))
        return false;
    const QStringView uuid = QStringView(entry).mid(prefix.size());
    if (uuid.size() != 36)
        return false;
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const QChar c = uuid[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !digit)
            return false;
    }
    return true;
}

// Removes the temporaries of `name` that no writer holds any more: those of a process that
// died before its rename. A live writer keeps its temporary locked, so it is skipped. Best
// effort: whatever cannot be looked at stays, and the write goes on.
void sweepStaleTemporaries(int directory, const QString& name)
{
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* const stream = ::fdopendir(listing);
    if (stream == nullptr) {
        ::close(listing);
        return;
    }
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(stream)) {
        if (isTemporaryOf(QFile::decodeName(entry->d_name), name))
            candidates.append(QByteArray(entry->d_name));
    }
    ::closedir(stream);

    for (const QByteArray& candidate : candidates) {
        const SecureFileDescriptor file(::openat(
            directory, candidate.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat opened { };
        if (!file.isValid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a writer is still at work on it
        // Unlink only the file that was checked, not something renamed into its place.
        struct stat named { };
        if (::fstatat(directory, candidate.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(directory, candidate.constData(), 0);
    }
}

// A temporary file being written: its descriptor (holding the lock that keeps sweeps away)
// and, once it has one, its name.
struct Temporary {
    SecureFileDescriptor file;
    QByteArray name;
};

// An unnamed temporary in the directory, locked; nothing when the file system has none.
std::optional<Temporary> createUnnamedTemporary(int directory)
{
    SecureFileDescriptor file(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.isValid()) {
        const int error = errno;
        // Kernels and file systems without O_TMPFILE answer with one of these.
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT)
            return std::nullopt;
        throwSystem(error);
    }
    if (::flock(file.get(), LOCK_EX) != 0)
        throwSystem(errno);
    return Temporary { std::move(file), {} };
}

// Gives an unnamed temporary a fresh temporary name; false when the system refuses (no
// access to /proc and no right to link by descriptor).
bool linkUnnamedTemporary(int directory, const QString& name, Temporary& temporary)
{
    const QByteArray linked = QFile::encodeName(SecureFile::safeName(temporaryName(name)));
    if (::linkat(temporary.file.get(), "", directory, linked.constData(), AT_EMPTY_PATH) == 0) {
        temporary.name = linked;
        return true;
    }
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(temporary.file.get());
    if (::linkat(AT_FDCWD, procPath.constData(), directory, linked.constData(), AT_SYMLINK_FOLLOW) == 0) {
        temporary.name = linked;
        return true;
    }
    const int error = errno;
    if (error == ENOENT || error == EPERM || error == EACCES)
        return false;
    throwSystem(error);
}

// A named temporary in the directory, locked and still linked under its name.
Temporary createNamedTemporary(int directory, const QString& name)
{
    // A sweep may take a temporary between its creation and its lock (it cannot tell the
    // two apart from a dead writer's); a fresh name is then tried.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QByteArray temporaryPath = QFile::encodeName(SecureFile::safeName(temporaryName(name)));
        SecureFileDescriptor file(::openat(directory, temporaryPath.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid())
            throwSystem(errno);
        struct stat status { };
        if (::flock(file.get(), LOCK_EX) != 0 || ::fstat(file.get(), &status) != 0) {
            const int error = errno;
            ::unlinkat(directory, temporaryPath.constData(), 0);
            throwSystem(error);
        }
        if (status.st_nlink > 0)
            return Temporary { std::move(file), temporaryPath };
    }
    throwSystem(EAGAIN);
}

} // namespace

QString SecureFile::safeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0'))) {
        throw SecureFileError::unsafePath();
    }
    return name;
}

SecureFileDescriptor SecureFile::openDirectory(const QString& absolutePath, const DirectoryOptions& options)
{
    return openDirectoryComponents(components(absolutePath), options);
}

SecureFileDescriptor SecureFile::openDirectory(const QString& absolutePath)
{
    return openDirectory(absolutePath, DirectoryOptions {});
}

std::optional<QByteArray> SecureFile::read(
    const QString& absolutePath, qint64 maximumBytes, const Hooks& hooks)
{
    if (maximumBytes < 0) {
        throw SecureFileError::oversized();
    }
    const SplitPath path = splitFilePath(absolutePath);
    const SecureFileDescriptor directory = openDirectoryComponents(path.directories, {});
    return readAt(directory.get(), path.name, maximumBytes, hooks);
}

std::optional<QByteArray> SecureFile::readAt(
    int directory, const QString& name, qint64 maximumBytes, const Hooks& hooks)
{
    if (maximumBytes < 0) {
        throw SecureFileError::oversized();
    }
    const QByteArray fileName = encoded(safeName(name));
    // Look before opening: opening a device or a FIFO can have effects of its own.
    const std::optional<struct stat> entry = statEntry(directory, fileName);
    if (!entry) {
        return std::nullopt;
    }
    if (S_ISLNK(entry->st_mode)) {
        throwSystem(ELOOP);
    }
    if (!S_ISREG(entry->st_mode)) {
        throw SecureFileError::unsafePath();
    }
    // O_NONBLOCK keeps a FIFO swapped in after the check from blocking the open; the fstat
    // below then refuses it.
    SecureFileDescriptor file(
        ::openat(directory, fileName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.isValid()) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throwSystem(errno);
    }
    const struct stat status = statOpenedRegularFile(file);
    if (status.st_size < 0 || status.st_size > maximumBytes) {
        throw SecureFileError::oversized();
    }
    if (hooks.afterOpenForRead) {
        hooks.afterOpenForRead();
    }

    QByteArray content;
    content.reserve(static_cast<qsizetype>(status.st_size));
    char buffer[readChunkSize];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystem(errno);
        }
        if (count == 0) {
            break;
        }
        // A file that grew after the size check is still refused.
        if (content.size() + count > maximumBytes) {
            throw SecureFileError::oversized();
        }
        content.append(buffer, static_cast<qsizetype>(count));
    }
    return content;
}

void SecureFile::write(const QByteArray& data, const QString& absolutePath, const WriteOptions& options)
{
    const SplitPath path = splitFilePath(absolutePath);
    const SecureFileDescriptor directory = openDirectoryComponents(path.directories, options.directory);
    writeAt(directory.get(), path.name, data, options.mode, options.hooks);
}

void SecureFile::write(const QByteArray& data, const QString& absolutePath)
{
    write(data, absolutePath, WriteOptions {});
}

void SecureFile::writeAt(
    int directory, const QString& name, const QByteArray& data, mode_t mode, const Hooks& hooks)
{
    const QByteArray fileName = encoded(safeName(name));
    statRegularEntry(directory, fileName);
    sweepStaleTemporaries(directory, name);

    std::optional<Temporary> unnamed;
    if (!hooks.namedTemporaryOnly || !hooks.namedTemporaryOnly())
        unnamed = createUnnamedTemporary(directory);
    Temporary temporary = unnamed ? std::move(*unnamed) : createNamedTemporary(directory, name);
    // The lock belongs to the open file, so this second descriptor keeps it after the
    // writing one is closed, until the rename is done.
    SecureFileDescriptor lockHolder;
    try {
        for (;;) {
            writeAll(temporary.file.get(), data);
            if (::fchmod(temporary.file.get(), mode) != 0 || ::fsync(temporary.file.get()) != 0) {
                throwSystem(errno);
            }
            if (!temporary.name.isEmpty() || linkUnnamedTemporary(directory, name, temporary))
                break;
            // The unnamed file cannot be given a name here: start again with a named one.
            temporary = createNamedTemporary(directory, name);
        }
        lockHolder = SecureFileDescriptor(::fcntl(temporary.file.get(), F_DUPFD_CLOEXEC, 0));
        if (!lockHolder.isValid()) {
            throwSystem(errno);
        }
        if (const int error = temporary.file.close(); error != 0) {
            throwSystem(error);
        }
        if (hooks.beforeRename) {
            hooks.beforeRename();
        }
        if (::renameat(directory, temporary.name.constData(), directory, fileName.constData()) != 0) {
            throwSystem(errno);
        }
        lockHolder.close();
        syncDirectory(directory, hooks);
    } catch (...) {
        temporary.file.close();
        // After a successful rename the temporary name is gone and this does nothing.
        if (!temporary.name.isEmpty()) {
            ::unlinkat(directory, temporary.name.constData(), 0);
        }
        throw;
    }
}

void SecureFile::append(const QByteArray& data, const QString& absolutePath, const WriteOptions& options)
{
    const SplitPath path = splitFilePath(absolutePath);
    const SecureFileDescriptor directory = openDirectoryComponents(path.directories, options.directory);
    appendAt(directory.get(), path.name, data, options.mode);
}

void SecureFile::append(const QByteArray& data, const QString& absolutePath)
{
    append(data, absolutePath, WriteOptions {});
}

void SecureFile::appendAt(int directory, const QString& name, const QByteArray& data, mode_t mode)
{
    const QByteArray fileName = encoded(safeName(name));
    statRegularEntry(directory, fileName);
    SecureFileDescriptor file(::openat(directory, fileName.constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
    if (!file.isValid()) {
        if (errno == ELOOP) {
            throw SecureFileError::unsafePath(); // a link put in place after the check
        }
        throwSystem(errno);
    }
    statOpenedRegularFile(file);
    // The mode is settled before any byte lands in the file.
    if (::fchmod(file.get(), mode) != 0) {
        throwSystem(errno);
    }
    writeAll(file.get(), data);
    if (const int error = file.close(); error != 0) {
        throwSystem(error);
    }
}

void SecureFile::remove(const QString& absolutePath, const Hooks& hooks)
{
    const SplitPath path = splitFilePath(absolutePath);
    const SecureFileDescriptor directory = openDirectoryComponents(path.directories, {});
    removeAt(directory.get(), path.name, hooks);
}

void SecureFile::removeAt(int directory, const QString& name, const Hooks& hooks)
{
    const QByteArray fileName = encoded(safeName(name));
    if (!statRegularEntry(directory, fileName)) {
        return;
    }
    if (hooks.beforeUnlink) {
        hooks.beforeUnlink();
    }
    if (::unlinkat(directory, fileName.constData(), 0) != 0) {
        throwSystem(errno);
    }
    syncDirectory(directory, hooks);
}

std::optional<qint64> SecureFile::regularFileSize(const QString& absolutePath)
{
    const SplitPath path = splitFilePath(absolutePath);
    const SecureFileDescriptor directory = openDirectoryComponents(path.directories, {});
    const std::optional<struct stat> entry = statRegularEntry(directory.get(), encoded(safeName(path.name)));
    if (!entry) {
        return std::nullopt;
    }
    return static_cast<qint64>(entry->st_size);
}

} // namespace vantro
