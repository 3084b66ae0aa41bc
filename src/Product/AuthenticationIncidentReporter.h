#pragma once

#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"

#include <exception>
#include <memory>

namespace vantro {

class DiagnosticIncidentRecording;
class WallClock;

// Raises the diagnostic incidents a failed sign-in, restore, installation or sign-out calls
// for, stamped with the wall clock's date. Main thread.
class AuthenticationIncidentReporter final {
public:
    AuthenticationIncidentReporter(
        std::shared_ptr<DiagnosticIncidentRecording> recorder, std::shared_ptr<WallClock> wallClock);

    // Only when the service broke its protocol.
    void recordProtocolViolationIfNeeded(const std::exception_ptr& error, DiagnosticStage stage) const;
    // Only for a failure of local state: never an answer of the service, and never a
    // cancellation, which is no failure at all.
    void recordLocalStateFailureIfNeeded(
        const std::exception_ptr& error, DiagnosticStage stage, DiagnosticCode code) const;

private:
    std::shared_ptr<DiagnosticIncidentRecording> m_recorder;
    std::shared_ptr<WallClock> m_wallClock;
};

} // namespace vantro
