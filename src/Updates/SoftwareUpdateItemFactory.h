#pragma once

#include "Updates/SoftwareUpdateFeedItem.h"
#include "Updates/SoftwareUpdateItem.h"

#include <cstdint>
#include <optional>

namespace vantro {

// Turns a feed item into what the update window shows.
struct SoftwareUpdateItemFactory {
    static SoftwareUpdateItem make(const SoftwareUpdateFeedItem& item);
    static SoftwareUpdateItem make(const QString& version, const QString& build, std::uint64_t contentLength,
        const std::optional<QString>& releaseNotes, const std::optional<QString>& releaseNotesFormat,
        bool isCritical);

    // A download size in decimal units as file managers show it ("15.7 MB", "1 KB", "2.5 GB"),
    // absent unless 1 ≤ length ≤ the largest signed 64-bit count.
    static std::optional<QString> displaySize(std::uint64_t contentLength);
    // An optional sign and one or more ASCII digits, nothing else, no overflow.
    static std::optional<std::int64_t> parseBuild(const QString& build);
};

} // namespace vantro
