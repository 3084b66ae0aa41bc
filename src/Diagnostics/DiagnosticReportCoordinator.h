#pragma once

#include "Diagnostics/DiagnosticIncident.h"
#include "Diagnostics/DiagnosticReportBuilding.h"
#include "Diagnostics/DiagnosticReportCaching.h"
#include "Diagnostics/DiagnosticReportPresentation.h"
#include "Diagnostics/DiagnosticReportServing.h"
#include "Support/WallClock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Decides which incident the consent window asks about and carries one consented report from
// Send through building, local caching and upload to the report number, or to a failure the
// user may retry or dismiss. One incident is current and at most one waits; any further
// incident is dropped while both places are taken. Every failure ends in the one presentation
// `failed`; its cause is neither kept nor shown. Main thread.
class DiagnosticReportCoordinator final : public QObject {
    Q_OBJECT

public:
    using Presentation = std::optional<DiagnosticReportPresentation>;
    using PresentationHandler = std::function<void(const Presentation&)>;

    static constexpr qint64 retentionSeconds = 604800;

    DiagnosticReportCoordinator(std::shared_ptr<DiagnosticReportServing> service,
        std::shared_ptr<DiagnosticReportCaching> cache, std::shared_ptr<DiagnosticReportBuilding> builder,
        std::shared_ptr<const WallClock> clock, QObject* parent = nullptr);

    const Presentation& presentation() const { return m_presentation; }
    const std::optional<DiagnosticIncident>& currentIncident() const { return m_currentIncident; }
    const std::optional<DiagnosticIncident>& queuedIncident() const { return m_queuedIncident; }
    const std::optional<QDateTime>& currentOccurredAt() const { return m_currentOccurredAt; }
    DiagnosticReportCaching& cache() const { return *m_cache; }

    // Installs the handler and calls it at once with the current presentation.
    void setPresentationHandler(PresentationHandler handler);

    // Shows the incident, queues it, or drops it.
    void enqueue(const DiagnosticIncident& incident, const QDateTime& occurredAt);
    // The window's Send: only from `prompt`.
    QCoro::Task<> send();
    // The window's Retry: only from `failed`; sends the same report again.
    QCoro::Task<> retry();
    // The window's Not Now: only from `prompt` or `failed`; true when the incident was dismissed.
    QCoro::Task<bool> discard();
    // The window's Done: only from `sent`.
    void finishSent();

Q_SIGNALS:
    void presentationChanged();

private:
    void publish(Presentation presentation);
    void finishCurrent(bool presentNext);
    QCoro::Task<> submit(DiagnosticReportEnvelope envelope);
    bool isExpired(const QDateTime& occurredAt) const;

    Presentation m_presentation;
    std::optional<DiagnosticIncident> m_currentIncident;
    std::optional<DiagnosticIncident> m_queuedIncident;
    std::shared_ptr<DiagnosticReportServing> m_service;
    std::shared_ptr<DiagnosticReportCaching> m_cache;
    std::shared_ptr<DiagnosticReportBuilding> m_builder;
    std::shared_ptr<const WallClock> m_clock;
    std::optional<QDateTime> m_currentOccurredAt;
    std::optional<QDateTime> m_queuedOccurredAt;
    std::optional<DiagnosticReportEnvelope> m_consentedEnvelope;
    bool m_discardInFlight = false;
    PresentationHandler m_presentationHandler;
};

} // namespace vantro
