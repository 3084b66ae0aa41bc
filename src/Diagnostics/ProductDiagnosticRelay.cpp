/*
 * Fans insertion events out, first to the system recorder and then, if the event maps to an
 * incident, to the target. Incidents from other callers skip the mapping and go straight to the
 * target. The target is held weakly, so the relay does not prolong its life, and each delivery
 * locks it anew.
 */
#include "Diagnostics/ProductDiagnosticRelay.h"

namespace vantro {

ProductDiagnosticRelay::ProductDiagnosticRelay(
    std::shared_ptr<InsertionDiagnosticRecording> systemInsertionRecorder)
    : m_systemInsertionRecorder(std::move(systemInsertionRecorder))
{
}

std::optional<DiagnosticIncident> ProductDiagnosticRelay::incident(InsertionDiagnosticEvent event)
{
    const auto insertion = [](DiagnosticStage stage, DiagnosticCode code) {
        return DiagnosticIncident { DiagnosticCategory::insertion, std::nullopt, stage, code };
    };
    switch (event) {
    case InsertionDiagnosticEvent::insertionTransactionBusy:
        return insertion(DiagnosticStage::clipboardTransaction, DiagnosticCode::insertionTransactionBusy);
    case InsertionDiagnosticEvent::pasteboardSnapshotFailed:
        return insertion(DiagnosticStage::clipboardTransaction, DiagnosticCode::pasteboardSnapshotFailed);
    case InsertionDiagnosticEvent::pasteboardWriteFailed:
        return insertion(DiagnosticStage::clipboardTransaction, DiagnosticCode::pasteboardWriteFailed);
    case InsertionDiagnosticEvent::pasteEventFailed:
        return insertion(DiagnosticStage::eventDelivery, DiagnosticCode::pasteEventFailed);
    // An enumerator without a case above lands here, so a newly added event raises no incident
    // until it is mapped explicitly.
    default:
        return std::nullopt;
    }
}

void ProductDiagnosticRelay::record(InsertionDiagnosticEvent event)
{
    // The system recorder may be null; incidents are still raised then.
    if (m_systemInsertionRecorder)
        m_systemInsertionRecorder->record(event);
    if (const std::optional<DiagnosticIncident> raised = incident(event)) {
        // The locked pointer keeps the target alive until its record call returns.
        if (const auto target = m_target.lock())
            target->record(*raised, QDateTime::currentDateTimeUtc());
    }
}

void ProductDiagnosticRelay::note(InsertionNotice notice)
{
    if (m_systemInsertionRecorder)
        m_systemInsertionRecorder->note(notice);
}

void ProductDiagnosticRelay::record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
    std::optional<qint64> durationMs, std::optional<qint64> httpStatus)
{
    if (const auto target = m_target.lock())
        target->record(incident, occurredAt, durationMs, httpStatus);
}

} // namespace vantro
