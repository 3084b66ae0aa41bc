#pragma once

#include "Services/InsertionDiagnosticEvent.h"
#include "Services/InsertionNotice.h"

namespace vantro {

// Receives the content-free events of capture and insertion. Called on the main thread;
// never fails.
class InsertionDiagnosticRecording {
public:
    virtual ~InsertionDiagnosticRecording() = default;
    virtual void record(InsertionDiagnosticEvent event) = 0;
    // A notice beside the events: for the log only, never an incident.
    virtual void note(InsertionNotice notice) { (void)notice; }
};

} // namespace vantro
