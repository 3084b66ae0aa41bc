/*
 * Turns a report service failure code into a constant text naming the type and the code. The retry
 * delay carried by rateLimited is absent from the text, so a caller that needs it must ask
 * retryAfterSeconds().
 */
#include "Diagnostics/DiagnosticReportServiceError.h"

namespace vantro {

const char* DiagnosticReportServiceError::describe(Code code) noexcept
{
    switch (code) {
    case Code::rateLimited:
        return "DiagnosticReportServiceError.rateLimited";
    case Code::invalidRequest:
        return "DiagnosticReportServiceError.invalidRequest";
    case Code::conflict:
        return "DiagnosticReportServiceError.conflict";
    case Code::tooLarge:
        return "DiagnosticReportServiceError.tooLarge";
    case Code::unavailable:
        return "DiagnosticReportServiceError.unavailable";
    case Code::protocolViolation:
        return "DiagnosticReportServiceError.protocolViolation";
    }
    return "DiagnosticReportServiceError";
}

} // namespace vantro
