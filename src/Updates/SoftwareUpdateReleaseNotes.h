#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantro {

// Reduces release notes (HTML or text, treated alike) to at most 20 short plain lines of at
// most 500 user-perceived characters in all. The result is shown as plain text, never as markup.
struct SoftwareUpdateReleaseNotes {
    static constexpr int maximumLines = 20;
    static constexpr int characterBudget = 500;

    static QStringList sanitize(
        const std::optional<QString>& text, const std::optional<QString>& format = {});
};

} // namespace vantro
