/*
 * Unpacks a tar archive into a directory, accepting regular files, directories and symbolic links,
 * and refusing the rest. For each entry unpack() checks path, type and link target as text,
 * rewrites permissions, owner and path, then has libarchive write it while the data bytes are
 * counted. At the end of the archive linksStayInside() follows the links on disk, because a link
 * that passes the text check can still lead out through another link. An unpacking that ends early
 * leaves behind what it had already written.
 */
#include "Updates/SoftwareUpdateArchive.h"

#include "Updates/LibarchiveFunctions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

// If the plain name is null as well, the result is empty and isContainedPath() refuses it.
QString entryPathOf(const LibarchiveFunctions& la, archive_entry* entry)
{
    const char* utf8 = la.archive_entry_pathname_utf8(entry);
    return utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(la.archive_entry_pathname(entry));
}

} // namespace

// Compares whole components: "a/..b" passes, while "a/../b" is refused although it would end up
// inside.
bool SoftwareUpdateArchive::isContainedPath(const QString& entryPath)
{
    if (entryPath.isEmpty() || entryPath.startsWith(u'/'))
        return false;
    const QStringList parts = entryPath.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u"..")
            return false;
    }
    return !parts.isEmpty();
}

// Works on the text alone, without looking at the disk. For a link at "app/lib/link" the depth
// starts at 2: the target "../../x" takes it to 1, 0, 1 and passes, while "../../../x" takes it to
// -1 and is refused.
bool SoftwareUpdateArchive::linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // Walk from the link's own directory; the depth may never go below the unpack directory.
    QStringList parts = entryPath.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    qsizetype depth = parts.size();
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (--depth < 0)
                return false;
        } else if (part != u".") {
            ++depth;
        }
    }
    return true;
}

// Four times the archive's size, at most 2 GiB: 100 MiB allows 400 MiB, while 600 MiB would give
// 2400 MiB and is cut to 2048. A negative size counts as 0.
qint64 SoftwareUpdateArchive::unpackLimit(qint64 archiveBytes)
{
    // The product is 2^31, one more than a 32-bit int holds, hence the qint64 factor in front.
    constexpr qint64 ceiling = qint64 { 2 } * 1024 * 1024 * 1024;
    return std::min(ceiling, std::max<qint64>(archiveBytes, 0) * 4);
}

namespace {

// Ends the walk on links that point at each other, which would otherwise recurse without end.
constexpr int maximumLinkHops = 40;

// What the link at `path` holds, as written.
std::optional<QString> linkTarget(const QString& path)
{
    QByteArray target(4096, '\0');
    const ssize_t length = readlink(QFile::encodeName(path).constData(), target.data(), target.size());
    // readlink() gives -1 on failure and does not report a cut: a target that fills the buffer may
    // be longer, so it counts as unreadable.
    if (length <= 0 || length >= target.size())
        return std::nullopt;
    target.truncate(length);
    return QFile::decodeName(target);
}

// The components, relative to `root`, that `target` resolves to when followed from the
// directory `from`, every link on the way followed as well; nothing when it leaves `root`.
std::optional<QStringList> resolve(const QString& root, QStringList from, const QString& target, int& hops)
{
    // An absolute target is refused even if it points into the root.
    if (target.startsWith(u'/'))
        return std::nullopt;
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (from.isEmpty())
                return std::nullopt;
            from.removeLast();
            continue;
        }
        from << part;
        const QString path = root + u'/' + from.join(u'/');
        // A component that does not exist is no link either and is kept as written, so a dangling
        // link passes as long as it stays inside.
        if (!QFileInfo(path).isSymLink())
            continue;
        // The counter is shared by reference with the recursive calls, so the limit holds for the
        // whole walk and not per level.
        if (++hops > maximumLinkHops)
            return std::nullopt;
        // A link's target is relative to the directory that holds the link, so the link's own name
        // goes first.
        from.removeLast();
        const auto link = linkTarget(path);
        if (!link)
            return std::nullopt;
        const auto resolved = resolve(root, from, *link, hops);
        if (!resolved)
            return std::nullopt;
        from = *resolved;
    }
    return from;
}

} // namespace

// Finds what linkStaysInside() can't see. Say "d/e/l" holds "../..", which is the directory
// itself, and "d/m" holds "e/l/../x". As text the second goes through depths 2, 3, 2, 3 and
// passes; followed on disk, "e/l" leaves no components, so the ".." after it steps out and the
// result is false.
bool SoftwareUpdateArchive::linksStayInside(const QString& directory)
{
    // System is needed to list links whose target does not exist. Without FollowSymlinks the
    // iterator does not descend into linked directories.
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    const QDir root(directory);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isSymLink())
            continue;
        const auto target = linkTarget(path);
        if (!target)
            return false;
        // For "app/lib/link" the walk starts from "app", "lib".
        QStringList from = root.relativeFilePath(path).split(u'/', Qt::SkipEmptyParts);
        from.removeLast();
        int hops = 0;
        if (!resolve(directory, from, *target, hops))
            return false;
    }
    return true;
}

SoftwareUpdateArchive::Outcome SoftwareUpdateArchive::unpack(
    const QString& archiveFile, const QString& directory, qint64 maximumUnpackedBytes, std::stop_token token)
{
    // Without libarchive nothing can be read, and nothing is unpacked.
    const LibarchiveFunctions* const functions = LibarchiveFunctions::get();
    if (functions == nullptr)
        return Outcome::unreadable;
    const LibarchiveFunctions& la = *functions;
    // The table's free functions serve as deleters, so each return below releases the reader, and
    // the writer once it exists.
    ArchiveReader reader(la.archive_read_new(), la.archive_read_free);
    la.archive_read_support_filter_all(reader.get());
    la.archive_read_support_format_tar(reader.get());
    la.archive_read_support_format_gnutar(reader.get());
    if (la.archive_read_open_filename(reader.get(), QFile::encodeName(archiveFile).constData(), 64 * 1024)
        != ARCHIVE_OK)
        return Outcome::unreadable;
    // Counts over all entries together, so many small files reach the limit just as one large file
    // does.
    qint64 written = 0;

    ArchiveWriter writer(la.archive_write_disk_new(), la.archive_write_free);
    // libarchive's own guards on top of the checks below. Every path handed to it is made
    // absolute here, from an entry path already checked to stay inside the directory.
    la.archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_PERM
            | ARCHIVE_EXTRACT_NO_OVERWRITE);

    const QDir root(directory);
    archive_entry* entry = nullptr;
    for (;;) {
        if (token.stop_requested())
            return Outcome::cancelled;
        // A mere warning from libarchive is not ARCHIVE_OK either and ends the unpacking as
        // unreadable.
        const int status = la.archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return linksStayInside(directory) ? Outcome::unpacked : Outcome::refused;
        if (status != ARCHIVE_OK)
            return Outcome::unreadable;

        const QString path = entryPathOf(la, entry);
        // A hard link can carry the type of a regular file, so the type test below would not stop
        // it.
        if (!isContainedPath(path) || la.archive_entry_hardlink(entry) != nullptr)
            return Outcome::refused;
        const mode_t type = la.archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = la.archive_entry_symlink_utf8(entry);
            if (!target || !linkStaysInside(path, QString::fromUtf8(target)))
                return Outcome::refused;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            // Devices, FIFOs and sockets end here.
            return Outcome::refused;
        }

        // Drops set-user-ID, set-group-ID and sticky bits and write access for group and others:
        // 04777 becomes 0755. A directory also gets full owner access, so 0555 becomes 0755 and
        // later entries can be created in it.
        mode_t permissions = la.archive_entry_perm(entry) & 0755;
        if (type == AE_IFDIR)
            permissions |= S_IRWXU;
        la.archive_entry_set_perm(entry, permissions);
        la.archive_entry_set_uid(entry, getuid());
        la.archive_entry_set_gid(entry, getgid());
        const QByteArray destination = QFile::encodeName(root.filePath(path));
        // Replaces the entry's own path, so it has to come after the checks, which need the
        // relative one.
        la.archive_entry_set_pathname(entry, destination.constData());
        if (la.archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return Outcome::refused;
        // Directories, links and empty files have no data to copy.
        if (type == AE_IFREG && la.archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                if (token.stop_requested())
                    return Outcome::cancelled;
                // The offset goes along to the write, so a block after a hole in a sparse file
                // lands in its place.
                const int read = la.archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return Outcome::unreadable;
                // Counted before the write, so the block that passes the limit is not written:
                // with a limit of 100 and 90 written, a block of 20 gives 110 and is refused,
                // while one of 10 still fits.
                written += static_cast<qint64>(size);
                if (written > maximumUnpackedBytes)
                    return Outcome::refused;
                if (la.archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return Outcome::refused;
            }
        }
        if (la.archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return Outcome::refused;
    }
}

} // namespace vantro
