#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>

namespace vantro {

// Whether an offered update is required. A required update names the build the running
// application must reach; a build that is not a decimal integer asks for every build.
struct SoftwareUpdateRequirement {
    static constexpr std::int64_t unknownMinimumBuild = std::numeric_limits<std::int64_t>::max();

    static SoftwareUpdateRequirement required(std::int64_t minimumBuild) { return { minimumBuild }; }
    static SoftwareUpdateRequirement regular() { return {}; }

    bool isRequired() const { return minimumBuild.has_value(); }

    // Present exactly for a required update.
    std::optional<std::int64_t> minimumBuild;

    friend bool operator==(const SoftwareUpdateRequirement&, const SoftwareUpdateRequirement&) = default;
};

// One offered update as the window shows it.
struct SoftwareUpdateItem {
    QString version; // what the user sees
    QString build; // the feed's machine version
    std::optional<QString> displaySize; // absent when the feed gives no positive size
    QStringList releaseNotes; // sanitised: at most 20 lines, 500 characters in all
    SoftwareUpdateRequirement requirement;

    friend bool operator==(const SoftwareUpdateItem&, const SoftwareUpdateItem&) = default;
};

} // namespace vantro
