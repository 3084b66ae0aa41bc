/*
 * Splits every recorded incident over four parallel vectors, so index i in each of them belongs to
 * the same record() call.
 */
#pragma once

#include "Diagnostics/DiagnosticIncidentRecording.h"

#include <vector>

namespace vantro::test {

// Keeps every recorded incident, in order.
class FakeDiagnosticIncidentRecorder final : public DiagnosticIncidentRecording {
public:
    using DiagnosticIncidentRecording::record;
    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt, std::optional<qint64> durationMs,
        std::optional<qint64> httpStatus) override
    {
        incidents.push_back(incident);
        times.push_back(occurredAt);
        // Pushed even when empty: skipping a missing duration or status would shift the later
        // entries out of step.
        durations.push_back(durationMs);
        statuses.push_back(httpStatus);
    }

    std::vector<DiagnosticIncident> incidents;
    std::vector<QDateTime> times;
    std::vector<std::optional<qint64>> durations;
    std::vector<std::optional<qint64>> statuses;
};

} // namespace vantro::test
