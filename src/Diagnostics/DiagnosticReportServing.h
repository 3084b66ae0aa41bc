#pragma once

#include "Diagnostics/DiagnosticReportEnvelope.h"
#include "Diagnostics/DiagnosticReportSuccess.h"

#include <QCoro/QCoroTask>

namespace vantro {

// Sends one consented report and returns the service's acknowledgement.
class DiagnosticReportServing {
public:
    virtual ~DiagnosticReportServing() = default;
    virtual QCoro::Task<DiagnosticReportSuccess> submit(DiagnosticReportEnvelope envelope) = 0;
};

} // namespace vantro
