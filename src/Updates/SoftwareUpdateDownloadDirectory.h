#pragma once

#include <QFile>
#include <QString>

namespace vantro {

// A private directory (0700) for one download, made under a root, with the archive file in it
// (0600, written as it arrives), and removed with everything in it when the object ends: the
// archive never outlives its download. Everything here blocks on the file system, so the
// engine runs all of it on its worker, the removal included (the last owner lets go there).
class SoftwareUpdateDownloadDirectory {
public:
    // Nothing is made yet: make() does it, on the worker.
    SoftwareUpdateDownloadDirectory() = default;
    ~SoftwareUpdateDownloadDirectory();
    SoftwareUpdateDownloadDirectory(const SoftwareUpdateDownloadDirectory&) = delete;
    SoftwareUpdateDownloadDirectory& operator=(const SoftwareUpdateDownloadDirectory&) = delete;

    // Makes the directory under `root` and a new, empty archive file in it, open for writing;
    // false when either cannot be made.
    bool make(const QString& root);

    // Empty until made.
    const QString& path() const { return m_path; }
    // The archive's place in it.
    QString archivePath() const;

    // Appends one piece to the archive; false when it could not be written whole.
    bool append(const QByteArray& piece);
    // Writes out what is buffered and closes the archive; false when that failed.
    bool finishWriting();

    // Removes what downloads of an earlier run left under `root` (a run that was killed).
    static void sweep(const QString& root);

private:
    QString m_path;
    QFile m_archive;
};

} // namespace vantro
