#pragma once

#include "Support/CodedError.h"

namespace vantro {

// Why a report envelope was refused: the first failed check, in the validator's order.
enum class DiagnosticEnvelopeValidationErrorCode {
    schemaVersion,
    promptVersion,
    appVersion,
    build,
    macOSVersion,
    eventCount,
    duration,
    httpStatus,
    timestamp,
    timeOrdering,
    incidentExpired,
    encodedTooLarge,
};

class DiagnosticEnvelopeValidationError
    : public CodedError<DiagnosticEnvelopeValidationError, DiagnosticEnvelopeValidationErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;
};

} // namespace vantro
