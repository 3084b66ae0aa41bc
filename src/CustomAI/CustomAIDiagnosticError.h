#pragma once

#include "Diagnostics/DiagnosticCategory.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"
#include "Support/CodedError.h"

namespace vantro {

// Where a custom provider failure happened: the first two parts of its diagnostic triple.
struct CustomAIDiagnosticOrigin {
    DiagnosticCategory category;
    DiagnosticStage stage;

    friend bool operator==(const CustomAIDiagnosticOrigin&, const CustomAIDiagnosticOrigin&) = default;
};

// A failure of the user's own providers, described by the diagnostic triple the
// dictation engine records as its incident.
class CustomAIDiagnosticError
    : public CodedError<CustomAIDiagnosticError, DiagnosticCode, CustomAIDiagnosticOrigin> {
public:
    CustomAIDiagnosticError(DiagnosticCategory category, DiagnosticStage stage, DiagnosticCode code) noexcept
        : CodedError(code, { category, stage })
    {
    }

    DiagnosticCategory category() const { return detail().category; }
    DiagnosticStage stage() const { return detail().stage; }

    static const char* describe(Code) noexcept { return "CustomAIDiagnosticError"; }
};

} // namespace vantro
