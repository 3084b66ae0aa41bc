#include "Domain/RealtimeSessionMode.h"

namespace vantro {

QString rawValue(RealtimeSessionMode mode)
{
    switch (mode) {
    case RealtimeSessionMode::smart:
        return QStringLiteral("smart");
    case RealtimeSessionMode::verbatim:
        return QStringLiteral("verbatim");
    case RealtimeSessionMode::dictation:
        return QStringLiteral("dictation");
    }
    return {};
}

std::optional<RealtimeSessionMode> realtimeSessionModeFromRawValue(QStringView raw)
{
    for (auto mode : { RealtimeSessionMode::smart, RealtimeSessionMode::verbatim, RealtimeSessionMode::dictation }) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace vantro
