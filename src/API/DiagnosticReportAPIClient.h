#pragma once

#include "API/Generated/Operations.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// How the diagnostic-report service sees the API client: the report upload alone, with the
// signature of Client's method of the same name.
class DiagnosticReportAPIClient {
public:
    virtual ~DiagnosticReportAPIClient() = default;

    virtual QCoro::Task<Operations::CreateDiagnosticReport::Output> createDiagnosticReport(
        Operations::CreateDiagnosticReport::Input input, std::stop_token token = {})
        = 0;
};

} // namespace vantro
