#pragma once

#include "Validation/InsertionDiagnosticRecording.h"

#include <QList>

namespace vantro {

// Keeps every recorded event in order.
class FakeInsertionDiagnosticRecorder final : public InsertionDiagnosticRecording {
public:
    void record(InsertionDiagnosticEvent event) override { events.append(event); }
    QList<InsertionDiagnosticEvent> events;
};

} // namespace vantro
