#pragma once

#include "Support/VantroLanguage.h"
#include "Updates/SoftwareUpdatePhase.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vantro {

// Every text and flag the update window shows for a phase, in one language.
struct SoftwareUpdateViewContent {
    QString heading;
    QString versionLine;
    QString sectionTitle;
    QStringList lines;
    std::optional<QString> caption;
    std::optional<double> progress; // downloading only
    std::optional<QString> progressPercent; // downloading only, e.g. "42%"
    std::optional<QString> secondaryActionTitle; // absent: no secondary button
    QString primaryActionTitle;
    bool primaryActionEnabled = true;
    // The primary button needs the wide frame for its longer title (install and restart).
    bool primaryActionIsWide = false;
    bool isDanger = false;

    static SoftwareUpdateViewContent make(
        const SoftwareUpdatePhase& phase, std::uint64_t downloadedBytes, VantroLanguage language);

    // A release-note line written "Chinese|English" shows the half for the language; any
    // other line shows whole.
    static QString localizedReleaseNote(const QString& line, VantroLanguage language);

    friend bool operator==(const SoftwareUpdateViewContent&, const SoftwareUpdateViewContent&) = default;
};

} // namespace vantro
