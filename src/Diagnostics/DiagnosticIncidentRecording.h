#pragma once

#include "Diagnostics/DiagnosticIncident.h"

#include <QDateTime>
#include <QtGlobal>
#include <optional>

namespace vantro {

// The one way any component raises a diagnostic incident. Called on the main thread; never
// fails and never suspends.
class DiagnosticIncidentRecording {
public:
    virtual ~DiagnosticIncidentRecording() = default;

    virtual void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus)
        = 0;

    // The form producers use: no duration, no status; the current time unless given.
    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt = QDateTime::currentDateTimeUtc())
    {
        record(incident, occurredAt, std::nullopt, std::nullopt);
    }
};

} // namespace vantro
