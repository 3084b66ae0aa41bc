#pragma once

#include "Diagnostics/DiagnosticIncidentRecording.h"

namespace vantro {

// The recorder of a product that runs without a valid configuration: it drops every
// incident, so nothing is presented, stored or sent.
class DisabledDiagnosticIncidentRecorder final : public DiagnosticIncidentRecording {
public:
    using DiagnosticIncidentRecording::record;

    // The one instance the product uses.
    static DisabledDiagnosticIncidentRecorder& shared();

    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus) override;
};

} // namespace vantro
