#include "Domain/RealtimeFinalResultMode.h"

namespace vantro {

QString rawValue(RealtimeFinalResultMode mode)
{
    switch (mode) {
    case RealtimeFinalResultMode::smart:
        return QStringLiteral("smart");
    case RealtimeFinalResultMode::verbatim:
        return QStringLiteral("verbatim");
    case RealtimeFinalResultMode::verbatimFallback:
        return QStringLiteral("verbatim_fallback");
    }
    return {};
}

std::optional<RealtimeFinalResultMode> realtimeFinalResultModeFromRawValue(QStringView raw)
{
    for (auto mode : { RealtimeFinalResultMode::smart, RealtimeFinalResultMode::verbatim,
             RealtimeFinalResultMode::verbatimFallback }) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace vantro
