/*
 * Assembles a report envelope in two awaited steps, the snapshot and then the recent events, and
 * fills it in afterwards without suspending again. An exception from either step leaves build
 * before an envelope exists.
 */
#include "Diagnostics/ProductionDiagnosticReportBuilder.h"

namespace vantro {

// An empty reportID function is replaced by one that draws random UUIDs, so build can call it
// unconditionally.
ProductionDiagnosticReportBuilder::ProductionDiagnosticReportBuilder(
    std::shared_ptr<DiagnosticEventStoring> events, SnapshotSource snapshot, std::function<QUuid()> reportID)
    : m_events(std::move(events))
    , m_snapshot(std::move(snapshot))
    , m_reportID(reportID ? std::move(reportID) : std::function<QUuid()>([] { return QUuid::createUuid(); }))
{
}

QCoro::Task<DiagnosticReportEnvelope> ProductionDiagnosticReportBuilder::build(
    DiagnosticIncident incident, QDateTime occurredAt, QDateTime confirmedAt)
{
    // The sources are copied into the coroutine, which therefore touches no member after its first
    // suspension and can outlive the builder.
    const auto events = m_events;
    const SnapshotSource snapshotSource = m_snapshot;
    const std::function<QUuid()> reportID = m_reportID;
    const DiagnosticSnapshot snapshot = co_await snapshotSource();
    const QList<DiagnosticEvent> recent = co_await events->recent(confirmedAt, 20);

    DiagnosticReportEnvelope envelope;
    envelope.schemaVersion = 1;
    // Drawn only after both awaits, so a failed build uses up no identifier.
    envelope.reportId = reportID();
    envelope.installationId = snapshot.installationID;
    envelope.consent = { .promptVersion = 1, .confirmedAt = DiagnosticTimestamp::fromDate(confirmedAt) };
    envelope.occurredAt = DiagnosticTimestamp::fromDate(occurredAt);
    envelope.app = { .version = snapshot.appVersion,
        .build = snapshot.appBuild,
        .locale = snapshot.locale,
        .architecture = snapshot.architecture };
    envelope.system = { .macOSVersion = snapshot.macOSVersion,
        .microphone = snapshot.microphone,
        .accessibility = snapshot.accessibility };
    envelope.service = { .mode = snapshot.serviceMode };
    envelope.incident = incident;
    envelope.events = recent;
    co_return envelope;
}

} // namespace vantro
