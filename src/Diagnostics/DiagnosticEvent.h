#pragma once

#include "Diagnostics/DiagnosticCategory.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"
#include "Diagnostics/DiagnosticTimestamp.h"

#include <QUuid>
#include <QtGlobal>
#include <optional>

namespace vantro {

// An incident with its time and two optional measurements: one entry of the local event
// ring and of a report's event list. The ranges of the measurements are checked only when
// a report is validated.
struct DiagnosticEvent {
    DiagnosticTimestamp occurredAt;
    DiagnosticCategory category;
    std::optional<QUuid> taskId;
    DiagnosticStage stage;
    DiagnosticCode code;
    std::optional<qint64> durationMs;
    std::optional<qint64> httpStatus;

    friend bool operator==(const DiagnosticEvent&, const DiagnosticEvent&) = default;
};

} // namespace vantro
