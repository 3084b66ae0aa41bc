#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace vantro {

// The mode requested when a streaming session starts.
enum class RealtimeSessionMode {
    smart,
    verbatim,
    dictation,
};

QString rawValue(RealtimeSessionMode mode);
std::optional<RealtimeSessionMode> realtimeSessionModeFromRawValue(QStringView raw);

} // namespace vantro
