#pragma once

#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Services/InsertionDiagnosticRecording.h"

#include <memory>

namespace vantro {

// What the other subsystems hold as their incident recorder and insertion-event recorder,
// built before the diagnostics runtime exists. Every insertion event goes to the system log;
// four of them ("insertion_transaction_busy", "pasteboard_snapshot_failed",
// "pasteboard_write_failed", "paste_event_failed") also become "insertion" incidents. Incidents
// go to the target while it exists and are dropped otherwise (nothing is queued for later).
// Main thread.
class ProductDiagnosticRelay final : public DiagnosticIncidentRecording, public InsertionDiagnosticRecording {
public:
    explicit ProductDiagnosticRelay(std::shared_ptr<InsertionDiagnosticRecording> systemInsertionRecorder);

    void setTarget(std::weak_ptr<DiagnosticIncidentRecording> target) { m_target = std::move(target); }

    void record(InsertionDiagnosticEvent event) override;
    // Notices go to the system log only.
    void note(InsertionNotice notice) override;

    using DiagnosticIncidentRecording::record;
    void record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
        std::optional<qint64> durationMs, std::optional<qint64> httpStatus) override;

    // The incident an insertion event raises, if it raises one.
    static std::optional<DiagnosticIncident> incident(InsertionDiagnosticEvent event);

private:
    std::weak_ptr<DiagnosticIncidentRecording> m_target;
    std::shared_ptr<InsertionDiagnosticRecording> m_systemInsertionRecorder;
};

} // namespace vantro
