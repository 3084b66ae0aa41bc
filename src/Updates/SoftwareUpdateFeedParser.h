#pragma once

#include "Updates/SoftwareUpdateFeedItem.h"

#include <QByteArray>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace vantro {

// Reads the signed update feed: an RSS 2.0 document whose items carry, in the update
// namespace, the build number, the version shown to the user, an optional critical flag and
// an optional information-only flag, the release notes in <description>, and one <enclosure>
// with the archive's https address, its length and its Ed25519 signature (base64).
//
//   <rss version="2.0" xmlns:vantro="urn:halvorane:vantro:update"><channel>
//     <item>
//       <vantro:version>2.1</vantro:version><vantro:build>210</vantro:build><vantro:critical/>
//       <description><![CDATA[<p>Fixes</p>]]></description>
//       <enclosure url="https://…/vantro-2.1.tar.gz" length="123" type="application/gzip"
//                  vantro:edSignature="…"/>
//     </item>
//   </channel></rss>
//
// An item that lacks a piece it needs (build, version, an https archive address, a positive
// length, a 64-byte signature) is left out rather than guessed at.
struct SoftwareUpdateFeedParser {
    static inline const QString updateNamespace = QStringLiteral("urn:halvorane:vantro:update");

    // Nothing when the document is not well-formed RSS 2.0.
    static std::optional<std::vector<SoftwareUpdateFeedItem>> parse(const QByteArray& document);

    // The item to offer: the highest build above both `currentBuild` and `skippedBuild`.
    static std::optional<SoftwareUpdateFeedItem> newest(const std::vector<SoftwareUpdateFeedItem>& items,
        std::int64_t currentBuild, std::optional<std::int64_t> skippedBuild = std::nullopt);
};

} // namespace vantro
