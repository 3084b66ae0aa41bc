#pragma once

#include "Support/SecureFileDescriptor.h"
#include "Support/SecureFileError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace vantro {

// File access over raw descriptors for the application's private files. Every operation
// walks the path one component at a time from "/" with O_NOFOLLOW, so a symbolic link
// anywhere on the way, or at the name itself, is refused rather than followed; only regular
// files are read, replaced, appended to or removed, and nothing ever blocks on a FIFO or
// opens a device. Failures throw SecureFileError; every descriptor an operation opens is
// closed before it returns, except the directory that openDirectory() hands over.
//
// The operations block; callers on the event loop keep to small files.
class SecureFile {
public:
    // Actions invoked at fixed points of an operation so tests can make it fail exactly
    // there. Each may throw; the operation then cleans up as for any failure at that point
    // and lets the exception through. Production callers pass the empty default.
    struct Hooks {
        // read: after the file is opened and its type and size accepted, before reading.
        std::function<void()> afterOpenForRead;
        // write: after the temporary file is written, flushed and closed, before the rename.
        std::function<void()> beforeRename;
        // remove: after the entry is found to be a regular file, before it is unlinked.
        std::function<void()> beforeUnlink;
        // write (after the rename) and remove (after the unlink), before the directory is
        // flushed; receives the directory descriptor.
        std::function<void(int)> beforeDirectorySync;
        // write: asked before the temporary file is made; true takes the path of a file
        // system without unnamed temporary files (a named temporary from the start).
        std::function<bool()> namedTemporaryOnly;
    };

    // Which missing directories an operation may create. Created directories get 0700
    // whatever the process umask.
    enum class Creation {
        none, // a missing directory is the error ENOENT
        finalOnly, // only the last directory of the path may be created
        all, // every missing directory of the path is created
    };

    struct DirectoryOptions {
        Creation creation = Creation::none;
        // Set the final directory to 0700 even when it already existed with a wider mode.
        // Directories on the way keep their modes.
        bool restrictMode = false;
    };

    struct WriteOptions {
        mode_t mode = 0600; // the file's mode afterwards, whatever the umask
        DirectoryOptions directory; // how the file's directory is opened or created
        Hooks hooks;
    };

    static constexpr qsizetype readChunkSize = 8192;

    // The overloads without options below stand for default-constructed options.

    // Returns the name unchanged when it is a single usable file name; throws unsafePath for
    // an empty name, ".", "..", or a name containing "/" or NUL.
    static QString safeName(const QString& name);

    // Opens (and, as allowed, creates) the directory at an absolute path. The caller owns
    // the returned descriptor (read-only, close-on-exec).
    static SecureFileDescriptor openDirectory(const QString& absolutePath, const DirectoryOptions& options);
    static SecureFileDescriptor openDirectory(const QString& absolutePath);

    // The whole content of a regular file, or nothing when no entry has that name. A file
    // larger than maximumBytes (checked before and while reading) or a negative limit is
    // oversized; a symbolic link at the name is the system error ELOOP; any other kind of
    // entry is unsafePath. The directory is never created.
    static std::optional<QByteArray> read(
        const QString& absolutePath, qint64 maximumBytes, const Hooks& hooks = {});
    static std::optional<QByteArray> readAt(
        int directory, const QString& name, qint64 maximumBytes, const Hooks& hooks = {});

    // Replaces the file atomically: a fresh temporary file in the same directory is written,
    // given its mode, flushed and closed, renamed over the name, and the directory is
    // flushed. A reader sees the old or the new content, never a mix. An existing entry that
    // is not a regular file (a symbolic link included) is unsafePath and left alone. A
    // failure before the rename keeps the old content; the temporary file never remains.
    //
    // A process killed during a write cannot clean up after itself, so the temporary is an
    // unnamed file (O_TMPFILE) that gets a name (".<name>.<UUID>") only for the moment
    // between linking it and renaming it, where the file system allows; elsewhere it is
    // named from the start. Each writer holds a lock on its temporary until the rename, and
    // every write first removes the unlocked temporaries of the same name: what a killed
    // writer left behind disappears with the next write of that file.
    static void write(const QByteArray& data, const QString& absolutePath, const WriteOptions& options);
    static void write(const QByteArray& data, const QString& absolutePath);
    static void writeAt(int directory, const QString& name, const QByteArray& data, mode_t mode = 0600,
        const Hooks& hooks = {});

    // Appends to a regular file, creating it when missing; the file ends with the given mode
    // (set before anything is written). A symbolic link or another kind of entry at the name
    // is unsafePath.
    static void append(const QByteArray& data, const QString& absolutePath, const WriteOptions& options);
    static void append(const QByteArray& data, const QString& absolutePath);
    static void appendAt(int directory, const QString& name, const QByteArray& data, mode_t mode = 0600);

    // Removes a regular file and flushes the directory; a missing file is success, any other
    // kind of entry is unsafePath and stays.
    static void remove(const QString& absolutePath, const Hooks& hooks = {});
    static void removeAt(int directory, const QString& name, const Hooks& hooks = {});

    // The size of a regular file, or nothing when no entry has that name; any other kind of
    // entry is unsafePath. The directory is never created.
    static std::optional<qint64> regularFileSize(const QString& absolutePath);
};

} // namespace vantro
