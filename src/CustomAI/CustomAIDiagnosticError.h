#pragma once

#include "Diagnostics/DiagnosticCategory.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"

#include <exception>

namespace vantro {

// A failure of the user's own providers, described by the diagnostic triple the
// dictation engine records as its incident.
class CustomAIDiagnosticError : public std::exception {
public:
    CustomAIDiagnosticError(DiagnosticCategory category, DiagnosticStage stage, DiagnosticCode code)
        : m_category(category)
        , m_stage(stage)
        , m_code(code)
    {
    }

    DiagnosticCategory category() const { return m_category; }
    DiagnosticStage stage() const { return m_stage; }
    DiagnosticCode code() const { return m_code; }
    const char* what() const noexcept override { return "CustomAIDiagnosticError"; }

    friend bool operator==(const CustomAIDiagnosticError& a, const CustomAIDiagnosticError& b)
    {
        return a.m_category == b.m_category && a.m_stage == b.m_stage && a.m_code == b.m_code;
    }

private:
    DiagnosticCategory m_category;
    DiagnosticStage m_stage;
    DiagnosticCode m_code;
};

} // namespace vantro
