#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

namespace vantro {

// Unpacks a release archive (tar, optionally compressed) into a directory that must exist and
// be empty. Every entry must stay inside it: absolute paths, ".." components, device and FIFO
// entries, hard links and symbolic links that point outside (absolute, or climbing above the
// directory) refuse the whole archive. Only regular files, directories and contained links are
// written, with their permission bits less set-id bits and write rights for others; every
// directory keeps its owner's rights, so the tree can always be listed and removed again.
//
// Links are also resolved once everything is written, through every link they pass on the way
// (a link may point through another one): a link whose resolution leaves the directory refuses
// the archive. What is written in all may not pass `maximumUnpackedBytes`.
struct SoftwareUpdateArchive {
    enum class Outcome { unpacked, refused, unreadable, cancelled };

    // The most that is unpacked from an archive of `archiveBytes`: four times its size, and
    // never more than 2 GiB.
    static qint64 unpackLimit(qint64 archiveBytes);

    // Blocks; a stop of `token` ends it between two blocks of data (`cancelled`), leaving what
    // was written for the caller to remove.
    static Outcome unpack(const QString& archiveFile, const QString& directory, qint64 maximumUnpackedBytes,
        std::stop_token token = {});

    // Whether every link in the tree under `directory` resolves inside it.
    static bool linksStayInside(const QString& directory);

    // Whether a link placed at `entryPath` (relative to the directory) pointing at `target`
    // resolves inside the directory.
    static bool linkStaysInside(const QString& entryPath, const QString& target);
    // Whether an entry path is relative and never climbs: no leading "/", no ".." component.
    static bool isContainedPath(const QString& entryPath);
};

} // namespace vantro
