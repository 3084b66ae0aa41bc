#pragma once

#include "Diagnostics/DiagnosticEventStoring.h"
#include "Diagnostics/DiagnosticReportBuilding.h"
#include "Diagnostics/DiagnosticSnapshot.h"

#include <QUuid>

#include <functional>
#include <memory>

namespace vantro {

// Builds a report from the incident, a fresh snapshot and the ring's latest events (at most
// 20 between seven days ago and the consent). It neither validates, caches nor sends; every
// build draws a new report identifier.
class ProductionDiagnosticReportBuilder final : public DiagnosticReportBuilding {
public:
    using SnapshotSource = std::function<QCoro::Task<DiagnosticSnapshot>()>;

    ProductionDiagnosticReportBuilder(std::shared_ptr<DiagnosticEventStoring> events, SnapshotSource snapshot,
        std::function<QUuid()> reportID = {});

    QCoro::Task<DiagnosticReportEnvelope> build(
        DiagnosticIncident incident, QDateTime occurredAt, QDateTime confirmedAt) override;

private:
    std::shared_ptr<DiagnosticEventStoring> m_events;
    SnapshotSource m_snapshot;
    std::function<QUuid()> m_reportID;
};

} // namespace vantro
