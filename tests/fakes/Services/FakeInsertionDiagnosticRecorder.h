/*
 * Collects insertion events and notices in two separate lists, so their order relative to each
 * other is not kept.
 */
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
    void note(InsertionNotice notice) override { notices.append(notice); }
    QList<InsertionDiagnosticEvent> events;
    QList<InsertionNotice> notices;
};

// GoogleTest finds this by argument-dependent lookup and prints the event's text in failure
// messages, so it belongs in the event's namespace.
inline void PrintTo(InsertionDiagnosticEvent event, std::ostream* os)
{
    *os << QString(rawValue(event)).toStdString();
}

inline void PrintTo(InsertionNotice notice, std::ostream* os)
{
    *os << QString(logText(notice)).toStdString();
}

} // namespace vantro
