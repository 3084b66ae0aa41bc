/*
 * Gives each validation code a fixed text made of the class name and the enumerator. The texts are
 * string literals, so the pointer stays valid for the whole run and nothing is allocated, which
 * suits a noexcept function.
 */
#include "Diagnostics/DiagnosticEnvelopeValidationError.h"

namespace vantro {

const char* DiagnosticEnvelopeValidationError::describe(Code code) noexcept
{
    // Without a default case, compilers can warn when a new enumerator has no text here.
    switch (code) {
    case Code::schemaVersion:
        return "DiagnosticEnvelopeValidationError.schemaVersion";
    case Code::promptVersion:
        return "DiagnosticEnvelopeValidationError.promptVersion";
    case Code::appVersion:
        return "DiagnosticEnvelopeValidationError.appVersion";
    case Code::build:
        return "DiagnosticEnvelopeValidationError.build";
    case Code::macOSVersion:
        return "DiagnosticEnvelopeValidationError.macOSVersion";
    case Code::eventCount:
        return "DiagnosticEnvelopeValidationError.eventCount";
    case Code::duration:
        return "DiagnosticEnvelopeValidationError.duration";
    case Code::httpStatus:
        return "DiagnosticEnvelopeValidationError.httpStatus";
    case Code::timestamp:
        return "DiagnosticEnvelopeValidationError.timestamp";
    case Code::timeOrdering:
        return "DiagnosticEnvelopeValidationError.timeOrdering";
    case Code::incidentExpired:
        return "DiagnosticEnvelopeValidationError.incidentExpired";
    case Code::encodedTooLarge:
        return "DiagnosticEnvelopeValidationError.encodedTooLarge";
    }
    // Only a value outside the enumerators gets the bare class name.
    return "DiagnosticEnvelopeValidationError";
}

} // namespace vantro
