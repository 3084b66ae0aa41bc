#pragma once

#include "Diagnostics/DiagnosticIncident.h"

#include <QDateTime>
#include <QtGlobal>
#include <optional>

namespace vantro {

// The one way a component raises a diagnostic incident. Called on the main thread,
// synchronously; it never fails and never suspends: anything slow an implementation
// starts, it hands to other tasks. Implementations that add their own overloads bring the
// convenience forms back with `using DiagnosticIncidentRecording::record;`.
class DiagnosticIncidentRecording {
public:
    virtual ~DiagnosticIncidentRecording();

    virtual void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus)
        = 0;

    // The form producers call: no duration and no status.
    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt);
    // As above, stamped with the current date and time.
    void record(const DiagnosticIncident& incident);
};

} // namespace vantro
