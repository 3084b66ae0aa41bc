#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace vantro {

// How the service says it produced a final transcript.
enum class RealtimeFinalResultMode {
    smart,
    verbatim,
    verbatimFallback,
};

QString rawValue(RealtimeFinalResultMode mode);
std::optional<RealtimeFinalResultMode> realtimeFinalResultModeFromRawValue(QStringView raw);

} // namespace vantro
