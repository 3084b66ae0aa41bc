#pragma once

#include "Diagnostics/DiagnosticCategory.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"

#include <QUuid>
#include <optional>

namespace vantro {

// One failure worth reporting, named without any content: area, step, what went wrong and,
// for a dictation, its session identifier.
struct DiagnosticIncident {
    DiagnosticCategory category = DiagnosticCategory::application;
    std::optional<QUuid> taskId;
    DiagnosticStage stage = DiagnosticStage::lifecycle;
    DiagnosticCode code = DiagnosticCode::internalError;

    friend bool operator==(const DiagnosticIncident&, const DiagnosticIncident&) = default;
};

} // namespace vantro
