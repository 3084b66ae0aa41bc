#pragma once

#include "Diagnostics/DiagnosticReportViewState.h"

#include <optional>

namespace vantro {

// Shows the consent window in a state, or hides it for none. Main thread.
class DiagnosticReportPresenting {
public:
    virtual ~DiagnosticReportPresenting() = default;
    virtual void present(const std::optional<DiagnosticReportViewState>& state) = 0;
};

} // namespace vantro
