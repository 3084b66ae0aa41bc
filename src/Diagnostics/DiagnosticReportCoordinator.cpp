/*
 * Takes one incident at a time from the prompt through sending to sent or failed, while one more
 * can wait. send builds an envelope, caches it and hands it to submit, which uploads it and then
 * clears the cache; retry submits the kept or cached envelope again. The presentation changes only
 * in publish, and it also decides which calls are accepted. The object may be destroyed during a
 * co_await, so the coroutines work on copied service pointers and test a QPointer before they
 * touch members again.
 */
#include "Diagnostics/DiagnosticReportCoordinator.h"

#include <QPointer>

namespace vantro {

DiagnosticReportCoordinator::DiagnosticReportCoordinator(std::shared_ptr<DiagnosticReportServing> service,
    std::shared_ptr<DiagnosticReportCaching> cache, std::shared_ptr<DiagnosticReportBuilding> builder,
    std::shared_ptr<const WallClock> clock, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_cache(std::move(cache))
    , m_builder(std::move(builder))
    , m_clock(std::move(clock))
{
}

void DiagnosticReportCoordinator::setPresentationHandler(PresentationHandler handler)
{
    m_presentationHandler = std::move(handler);
    // A new handler gets the current presentation at once, so it need not wait for the next
    // change.
    if (m_presentationHandler)
        m_presentationHandler(m_presentation);
}

void DiagnosticReportCoordinator::publish(Presentation presentation)
{
    // Assigned first, so that the signal's receivers and the handler already see the new value.
    m_presentation = std::move(presentation);
    Q_EMIT presentationChanged();
    if (m_presentationHandler)
        m_presentationHandler(m_presentation);
}

bool DiagnosticReportCoordinator::isExpired(const QDateTime& occurredAt) const
{
    // The limit itself is not expired: if retentionSeconds were 100, an incident 100 seconds old
    // would still count and one 101 seconds old would not.
    return occurredAt < m_clock->currentDateTime().addSecs(-retentionSeconds);
}

void DiagnosticReportCoordinator::enqueue(const DiagnosticIncident& incident, const QDateTime& occurredAt)
{
    // One incident is shown and one waits; a further one is dropped while both places are taken.
    if (!m_currentIncident) {
        m_currentIncident = incident;
        m_currentOccurredAt = occurredAt;
        publish(DiagnosticReportPresentation::prompt());
    } else if (!m_queuedIncident) {
        m_queuedIncident = incident;
        m_queuedOccurredAt = occurredAt;
    }
}

QCoro::Task<> DiagnosticReportCoordinator::send()
{
    if (m_discardInFlight || m_presentation != DiagnosticReportPresentation::prompt() || !m_currentIncident)
        co_return;
    // Read once, so the expiry test and the envelope use the same moment of consent.
    const QDateTime confirmedAt = m_clock->currentDateTime();
    if (*m_currentOccurredAt < confirmedAt.addSecs(-retentionSeconds)) {
        finishCurrent(true);
        co_return;
    }
    // Published before the first co_await, so a second send fails the test for the prompt above.
    publish(DiagnosticReportPresentation::sending());

    const QPointer<DiagnosticReportCoordinator> self(this);
    const auto builder = m_builder;
    const auto cache = m_cache;
    std::optional<DiagnosticReportEnvelope> envelope;
    try {
        envelope = co_await builder->build(*m_currentIncident, *m_currentOccurredAt, confirmedAt);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!envelope) {
        publish(DiagnosticReportPresentation::failed());
        co_return;
    }
    bool cached = false;
    try {
        co_await cache->saveIfAbsent(*envelope);
        cached = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!cached) {
        publish(DiagnosticReportPresentation::failed());
        co_return;
    }
    // Kept only after the cache has accepted the report, so retry can submit this same envelope
    // without building another.
    m_consentedEnvelope = envelope;
    co_await submit(*envelope);
}

QCoro::Task<> DiagnosticReportCoordinator::submit(DiagnosticReportEnvelope envelope)
{
    publish(DiagnosticReportPresentation::sending());
    const QPointer<DiagnosticReportCoordinator> self(this);
    const auto service = m_service;
    const auto cache = m_cache;
    std::optional<DiagnosticReportSuccess> success;
    try {
        success = co_await service->submit(envelope);
    } catch (...) {
    }
    if (!self)
        co_return;
    // A reply counts only if it names the report that was sent.
    if (!success || success->reportId != envelope.reportId) {
        publish(DiagnosticReportPresentation::failed());
        co_return;
    }
    bool removed = false;
    try {
        co_await cache->remove();
        removed = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    // The upload succeeded but the cached copy remains. The envelope is kept, so a retry submits
    // the same reportId again and makes another attempt at the removal.
    if (!removed) {
        publish(DiagnosticReportPresentation::failed());
        co_return;
    }
    m_consentedEnvelope.reset();
    publish(DiagnosticReportPresentation::sent(success->diagnosticNumber));
}

QCoro::Task<> DiagnosticReportCoordinator::retry()
{
    if (m_discardInFlight || m_presentation != DiagnosticReportPresentation::failed())
        co_return;
    const QPointer<DiagnosticReportCoordinator> self(this);
    const auto cache = m_cache;
    // The envelope in memory comes first; the cache is read only without one, and a failed read
    // counts as no report.
    std::optional<DiagnosticReportEnvelope> report = m_consentedEnvelope;
    if (!report) {
        try {
            report = co_await cache->load();
        } catch (...) {
            report.reset();
        }
        if (!self)
            co_return;
    }
    if (!report) {
        publish(DiagnosticReportPresentation::failed());
        co_return;
    }
    const QDateTime occurredAt = report->occurredAt.date();
    // A timestamp without a valid date is treated as expired. The cached report must be gone
    // before the next incident is shown, because saveIfAbsent would keep the old one.
    if (!occurredAt.isValid() || isExpired(occurredAt)) {
        bool removed = false;
        try {
            co_await cache->remove();
            removed = true;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (removed)
            finishCurrent(true);
        else
            publish(DiagnosticReportPresentation::failed());
        co_return;
    }
    m_consentedEnvelope = report;
    co_await submit(*report);
}

QCoro::Task<bool> DiagnosticReportCoordinator::discard()
{
    if (m_discardInFlight || !m_presentation
        || (m_presentation->kind() != DiagnosticReportPresentation::Kind::prompt
            && m_presentation->kind() != DiagnosticReportPresentation::Kind::failed))
        co_return false;
    // The presentation stays at prompt or failed during the removal, so this flag is what holds
    // off send, retry and a second discard.
    m_discardInFlight = true;
    const QPointer<DiagnosticReportCoordinator> self(this);
    const auto cache = m_cache;
    bool removed = false;
    try {
        co_await cache->remove();
        removed = true;
    } catch (...) {
    }
    // The caller still learns the result of the removal, which needs no member of the destroyed
    // object.
    if (!self)
        co_return removed;
    if (removed)
        finishCurrent(true);
    m_discardInFlight = false;
    co_return removed;
}

void DiagnosticReportCoordinator::finishSent()
{
    if (m_presentation && m_presentation->kind() == DiagnosticReportPresentation::Kind::sent)
        finishCurrent(true);
}

void DiagnosticReportCoordinator::finishCurrent(bool presentNext)
{
    m_currentIncident.reset();
    m_currentOccurredAt.reset();
    m_consentedEnvelope.reset();
    publish(std::nullopt);
    // The waiting incident is copied out and its place cleared before enqueue makes it the current
    // one, which leaves room for another to wait.
    if (presentNext && m_queuedIncident) {
        const DiagnosticIncident next = *m_queuedIncident;
        const QDateTime nextOccurredAt = *m_queuedOccurredAt;
        m_queuedIncident.reset();
        m_queuedOccurredAt.reset();
        enqueue(next, nextOccurredAt);
    }
}

} // namespace vantro
