#pragma once

#include "Diagnostics/DiagnosticIncident.h"
#include "Diagnostics/DiagnosticReportEnvelope.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

namespace vantro {

// Makes the one report envelope for an incident the user agreed to report.
class DiagnosticReportBuilding {
public:
    virtual ~DiagnosticReportBuilding() = default;
    virtual QCoro::Task<DiagnosticReportEnvelope> build(
        DiagnosticIncident incident, QDateTime occurredAt, QDateTime confirmedAt)
        = 0;
};

} // namespace vantro
