#pragma once

#include "Diagnostics/DiagnosticCategory.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"

#include <QUuid>
#include <optional>

namespace vantro {

// A failure worth reporting, named only by codes: which area, which step, what went
// wrong, and for a dictation its session identifier. It never carries content.
struct DiagnosticIncident {
    DiagnosticCategory category;
    // The dictation session the failure belongs to; only the dictation engine sets it.
    std::optional<QUuid> taskId;
    DiagnosticStage stage;
    DiagnosticCode code;

    friend bool operator==(const DiagnosticIncident&, const DiagnosticIncident&) = default;
};

} // namespace vantro
