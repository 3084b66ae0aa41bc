#pragma once

#include <QString>

namespace vantro {

// A private directory (0700) for one download, made under `root`, and removed with everything
// in it when the object ends: the archive never outlives its download. The removal blocks on
// the file system, so the engine lets the last owner go on its worker.
class SoftwareUpdateDownloadDirectory {
public:
    explicit SoftwareUpdateDownloadDirectory(const QString& root);
    ~SoftwareUpdateDownloadDirectory();
    SoftwareUpdateDownloadDirectory(const SoftwareUpdateDownloadDirectory&) = delete;
    SoftwareUpdateDownloadDirectory& operator=(const SoftwareUpdateDownloadDirectory&) = delete;

    // Empty when the directory could not be made.
    const QString& path() const { return m_path; }
    // The archive's place in it.
    QString archivePath() const;

    // Removes what downloads of an earlier run left under `root` (a run that was killed).
    static void sweep(const QString& root);

private:
    QString m_path;
};

} // namespace vantro
