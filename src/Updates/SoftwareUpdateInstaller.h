#pragma once

#include "Support/SecureFileDescriptor.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace vantro {

// Replaces the install prefix with an unpacked release in one step and starts the new binary
// once this process has gone. Its operations block on the file system: the engine runs all of
// them after claim() on its worker, one at a time.
//
// Only a prefix that is provably Vantro's own is ever replaced: one the user owns, in a
// parent no other user may rename entries of, that holds nothing but what its install
// manifest lists (share/vantro/VantroInstallManifest, written by the install step and by
// every update; see SoftwareUpdateManifest). A shared prefix such as ~/.local, or an install the user cannot
// write (a distribution package under /usr), is managed elsewhere: the updater does not run there and touches
// nothing.
//
// The prefix and its parent are opened when they are claimed; the exchange and the removal
// of the old tree work relative to those descriptors and never follow a link, and the prefix
// is checked once more on them right before the exchange.
class SoftwareUpdateInstaller {
public:
    static inline const QString manifestPath = QStringLiteral("share/vantro/VantroInstallManifest");
    static inline const QString releaseBuildPath = QStringLiteral("share/vantro/VantroReleaseBuild");
    // The version the release shows its user, beside its build; a tree without it shows the
    // version its program was built with. Only the running program reads it (About, the log,
    // the diagnostics); the updater decides by the build alone.
    static inline const QString releaseVersionPath = QStringLiteral("share/vantro/VantroReleaseVersion");
    static constexpr qint64 maximumManifestBytes = 1024 * 1024;

    // `prefix` is the install prefix (the directory holding bin/vantro).
    explicit SoftwareUpdateInstaller(QString prefix);

    // The prefix of the running binary: the parent of the directory that holds it.
    static QString runningPrefix();

    const QString& prefix() const { return m_prefix; }

    // Opens the prefix and its parent and checks that the prefix is Vantro's own (see above);
    // true when it is, and the descriptors are then kept for install(). Sweeps the staging
    // trees an earlier run left beside the prefix.
    bool claim();
    bool isClaimed() const { return m_prefixDirectory.isValid(); }

    // A new private (0700) directory beside the prefix, on the same file system, to unpack
    // into; nothing when the prefix is not claimed or it cannot be made.
    std::optional<QString> makeStagingDirectory() const;

    // Removes one staging directory made by makeStagingDirectory().
    void discard(const QString& stagingDirectory) const;
    // Removes every staging directory beside the prefix (left by a run that was killed or
    // quit while a release was staged).
    void sweepStagingDirectories() const;

    // Swaps the staged tree in for the prefix in one rename (RENAME_EXCHANGE) and removes the
    // old tree. The install receipt is carried over and the staged tree gets its manifest
    // first. False (the old install untouched and the staged tree removed) when the prefix is
    // no longer the one claimed or the swap cannot be made.
    bool install(const QString& stagingDirectory);

    // Starts `executable` (an absolute path) as soon as process `waitFor` has ended, in this
    // process's session and process group, outliving this process; the arguments reach the
    // program as they are, never through a shell's parsing of a command line.
    static bool launchAfterExit(pid_t waitFor, const QString& executable);

    // The relative paths carried from the old install into the new one (with their modes).
    static const QStringList& preservedFiles();

    // The build number of the claimed prefix's release (releaseBuildPath): the running build,
    // as installed. Nothing when the prefix is not claimed or holds no such number.
    std::optional<std::int64_t> releaseBuild() const;
    // The decimal build number a release's build file holds (blanks around it allowed).
    static std::optional<std::int64_t> parseReleaseBuild(const QByteArray& contents);

private:
    // Whether the tree under `prefix` holds nothing but what its manifest lists.
    static bool holdsOnlyItsManifest(int prefix);
    // Whether the claimed prefix is still at its name, the same directory, and Vantro's own.
    bool stillClaimed() const;
    bool parentIsSafe() const;
    QString stagingPrefix() const;

    QString m_prefix;
    QString m_name;
    SecureFileDescriptor m_parentDirectory;
    SecureFileDescriptor m_prefixDirectory;
    struct stat m_prefixStatus { };
};

} // namespace vantro
