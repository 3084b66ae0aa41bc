#pragma once

#include "Services/InsertionDiagnosticEvent.h"

namespace vantro {

// Receives the content-free events of capture and insertion. Called on the main thread;
// never fails.
class InsertionDiagnosticRecording {
public:
    virtual ~InsertionDiagnosticRecording() = default;
    virtual void record(InsertionDiagnosticEvent event) = 0;
};

} // namespace vantro
