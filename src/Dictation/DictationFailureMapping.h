#pragma once

#include "Diagnostics/DiagnosticIncident.h"
#include "Diagnostics/DiagnosticStage.h"
#include "Domain/DictationEvent.h"
#include "Domain/DictationFailure.h"

#include <QUuid>

#include <exception>
#include <vector>

namespace vantro {

// How the engine answers a collaborator's error: the incidents to record (first), the one
// event to send (then) and the product handler to call (last). Pure; the engine performs it.
struct DictationFailureMapping {
    enum class Handler {
        none,
        authenticationInvalidation, // with the availability of the becameUnavailable event
        quotaExhaustion, // only if the engine still shows this failure after the send
    };

    std::vector<DiagnosticIncident> incidents;
    DictationEvent event;
    Handler handler = Handler::none;

    // `stage` is the step that failed; `fallback` the failure reported when the error
    // carries no more precise meaning; `taskId` the dictation's identifier.
    static DictationFailureMapping map(
        std::exception_ptr error, QUuid taskId, DiagnosticStage stage, DictationFailure fallback);
};

} // namespace vantro
