#pragma once

#include "Diagnostics/DiagnosticIncidentRecording.h"

namespace vantro {

// Drops every incident; used when the product runs without a valid configuration.
class DisabledDiagnosticIncidentRecorder final : public DiagnosticIncidentRecording {
public:
    using DiagnosticIncidentRecording::record;
    void record(const DiagnosticIncident&, const QDateTime&, std::optional<qint64>, std::optional<qint64>) override { }
};

} // namespace vantro
