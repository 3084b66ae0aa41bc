#pragma once

#include "Diagnostics/DiagnosticEvent.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

namespace vantro {

// How an append went when it did not throw.
enum class DiagnosticEventAppendOutcome {
    appended,
    // The stored ring could not be decoded or was larger than its limit; it was replaced by a
    // ring holding only the new event.
    replacedDamagedRing,
};

// The local ring of recent content-free events.
class DiagnosticEventStoring {
public:
    virtual ~DiagnosticEventStoring() = default;

    // Prunes events older than the retention, appends the event, keeps the newest 200.
    virtual QCoro::Task<DiagnosticEventAppendOutcome> append(DiagnosticEvent event) = 0;
    // The stored events between the retention cut-off and `confirmedAt` (both included), the
    // last min(limit, 20) of them, oldest first. A damaged ring gives none. Never writes.
    virtual QCoro::Task<QList<DiagnosticEvent>> recent(QDateTime confirmedAt, qsizetype limit) = 0;
};

} // namespace vantro
