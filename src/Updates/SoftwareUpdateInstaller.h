#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace vantro {

// Replaces the user's own install prefix with an unpacked release in one step and starts the
// new binary once this process has gone. An install the user cannot write (a distribution
// package under /usr) is left to the package manager: the updater does not run there and
// never writes outside the user's prefix.
class SoftwareUpdateInstaller {
public:
    // `prefix` is the install prefix (the directory holding bin/vantro).
    explicit SoftwareUpdateInstaller(QString prefix);

    // The prefix of the running binary: the parent of the directory that holds it.
    static QString runningPrefix();

    const QString& prefix() const { return m_prefix; }
    // The prefix exists, is a directory (not a link) owned by this user, and both it and its
    // parent are writable: the swap needs to create a sibling and rename.
    bool isUserOwnedPrefix() const;

    // A new private (0700) directory beside the prefix, on the same file system, to unpack
    // into; nothing when it cannot be made.
    std::optional<QString> makeStagingDirectory() const;

    // Swaps the staged tree in for the prefix in one rename (RENAME_EXCHANGE) and removes the
    // old tree. A file the old install keeps between versions (the install receipt) is carried
    // over first. False (and the old install untouched) when the swap cannot be made.
    bool install(const QString& stagingDirectory) const;

    // Starts `executable` (an absolute path) as soon as process `waitFor` has ended, detached
    // from this process; the arguments reach the program as they are, never through a shell's
    // parsing of a command line.
    static bool launchAfterExit(pid_t waitFor, const QString& executable);

    // The relative paths carried from the old install into the new one.
    static const QStringList& preservedFiles();

private:
    QString m_prefix;
};

} // namespace vantro
