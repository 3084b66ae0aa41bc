#pragma once

#include <QByteArray>
#include <QString>

namespace vantro {

// Unpacks a release archive (tar, optionally compressed) into a directory that must exist and
// be empty. Every entry must stay inside it: absolute paths, ".." components, device and FIFO
// entries, hard links and symbolic links that point outside (absolute, or climbing above the
// directory) refuse the whole archive. Only regular files, directories and contained links are
// written, with the owner's permission bits (no set-id bits).
struct SoftwareUpdateArchive {
    enum class Outcome { unpacked, refused, unreadable };

    static Outcome unpack(const QByteArray& archive, const QString& directory);

    // Whether a link placed at `entryPath` (relative to the directory) pointing at `target`
    // resolves inside the directory.
    static bool linkStaysInside(const QString& entryPath, const QString& target);
    // Whether an entry path is relative and never climbs: no leading "/", no ".." component.
    static bool isContainedPath(const QString& entryPath);
};

} // namespace vantro
