#pragma once

#include "Services/InsertionDiagnosticRecording.h"

#include <QList>
#include <QString>

#include <ostream>

namespace vantro {

// Keeps every recorded event in order.
class FakeInsertionDiagnosticRecorder final : public InsertionDiagnosticRecording {
public:
    void record(InsertionDiagnosticEvent event) override { events.append(event); }
    QList<InsertionDiagnosticEvent> events;
};

inline void PrintTo(InsertionDiagnosticEvent event, std::ostream* os)
{
    *os << QString(rawValue(event)).toStdString();
}

} // namespace vantro
