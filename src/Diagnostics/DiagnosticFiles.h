#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantro {

// The diagnostics directory and the file access every diagnostic store goes through: the
// secure file layer with the diagnostics' own rules. Missing directories are created with
// mode 0700 and the diagnostics directory is reset to 0700 at every access; files are
// replaced atomically with mode 0600; no symbolic link is followed; only regular files are
// read or removed, and opening a FIFO or device never blocks. Blocking; the stores call it
// from their own worker threads.
class DiagnosticFiles {
public:
    DiagnosticFiles() = delete;

    static constexpr qint64 eventRingLimit = 1048576;
    static constexpr qint64 markerLimit = 512;
    static constexpr qint64 reportLimit = 65536;

    // "$XDG_STATE_HOME/Vantro/Diagnostics" ("~/.local/state" when the variable is unset or
    // not absolute), below the state folder's real location: links leading to the state
    // folder are resolved, links below it are refused.
    static QString defaultDirectory();

    // Opens the directory with creation switched on and closes it again.
    static void ensureDirectory(const QString& directory);
    // The file's bytes, or nothing when it does not exist. Throws SecureFileError.
    static std::optional<QByteArray> read(const QString& directory, const QString& name, qint64 maximumBytes);
    static void write(const QString& directory, const QString& name, const QByteArray& data);
    // A missing file is success.
    static void remove(const QString& directory, const QString& name);
};

} // namespace vantro
