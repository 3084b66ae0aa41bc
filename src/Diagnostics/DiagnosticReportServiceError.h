#pragma once

#include "Support/CodedError.h"

#include <QtGlobal>

#include <optional>

namespace vantro {

enum class DiagnosticReportServiceErrorCode {
    // Refused as too frequent; retryAfterSeconds() says how long to wait.
    rateLimited,
    invalidRequest,
    // The service holds a different report under the same identifier.
    conflict,
    tooLarge,
    // The service or the network could not be reached, or the answer could not be read.
    unavailable,
    // A status or a success body this client does not accept.
    protocolViolation,
};

class DiagnosticReportServiceError : public CodedError<DiagnosticReportServiceError,
                                         DiagnosticReportServiceErrorCode, std::optional<qint64>> {
public:
    using CodedError::CodedError;

    static DiagnosticReportServiceError rateLimited(std::optional<qint64> retryAfterSeconds)
    {
        return DiagnosticReportServiceError(Code::rateLimited, retryAfterSeconds);
    }

    static const char* describe(Code code) noexcept;

    // The wait the service asked for, with rateLimited only.
    std::optional<qint64> retryAfterSeconds() const { return detail(); }
};

} // namespace vantro
