#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace vantro {

// One item of the signed update feed, as the updater read it.
struct SoftwareUpdateFeedItem {
    QString displayVersion; // what the user sees
    QString version; // the machine version (build number)
    std::uint64_t contentLength = 0; // the archive's declared length
    std::optional<QString> itemDescription; // release notes, HTML or text
    std::optional<QString> descriptionFormat;
    bool isCritical = false;
    // An item that only announces something and has nothing to install.
    bool isInformationOnly = false;
    QUrl archiveURL;
    QByteArray edSignature; // Ed25519 signature of the whole archive, 64 bytes

    friend bool operator==(const SoftwareUpdateFeedItem&, const SoftwareUpdateFeedItem&) = default;
};

} // namespace vantro
