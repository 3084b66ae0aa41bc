#pragma once

#include "Updates/SoftwareUpdateErrorCode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>
#include <stop_token>

namespace vantro {

class SoftwareUpdateInstaller;

// Turns a downloaded archive into a release tree ready to be swapped in: verifies its Ed25519
// signature over the whole file before anything is unpacked, unpacks it into a new staging
// directory beside the prefix, and accepts the tree only when it holds an executable
// bin/vantro and its own build number is the one offered and above the running one (an old
// signed release offered under a higher number is a rollback). Blocks on the file system and
// the cipher: the engine runs it on its worker. A stop of `token` ends the unpack early; a
// refused or stopped preparation leaves no staging directory behind.
struct SoftwareUpdateStaging {
    struct Request {
        QString archivePath;
        qint64 archiveBytes = 0;
        QByteArray signature; // 64 bytes
        QByteArray publicKey; // 32 bytes
        std::int64_t offeredBuild = 0;
        std::int64_t runningBuild = 0;
    };

    // Where the release was unpacked, or the step that refused it; CancellationError when
    // the token stopped.
    static std::expected<QString, SoftwareUpdateErrorCode> prepare(
        const Request& request, SoftwareUpdateInstaller& installer, std::stop_token token);

    static constexpr const char* executablePath = "bin/vantro";
};

} // namespace vantro
