/*
 * Turns a failed dictation step into recorded incidents and, as a separate call, into a call of
 * one of the two handlers given at construction. record() returns the mapping it used, so a caller
 * can act on it before passing its handler value to tellProduct(). The recorder is used without a
 * null check and must be set, whereas either handler may be empty and is then skipped.
 */
#include "Dictation/DictationFailureReporting.h"

#include <QDateTime>

namespace vantro {

DictationFailureReporting::DictationFailureReporting(std::shared_ptr<DiagnosticIncidentRecording> recorder,
    QuotaExhaustionHandler quotaExhaustionHandler,
    AuthenticationInvalidationHandler authenticationInvalidationHandler)
    : m_recorder(std::move(recorder))
    , m_quotaExhaustionHandler(std::move(quotaExhaustionHandler))
    , m_authenticationInvalidationHandler(std::move(authenticationInvalidationHandler))
{
}

DictationFailureMapping DictationFailureReporting::record(
    const DictationStepFailure& failure, QUuid sessionIdentifier) const
{
    DictationFailureMapping mapping
        = DictationFailureMapping::map(failure.error, sessionIdentifier, failure.stage, failure.fallback);
    // Read once before the loop, so that the incidents of one failure share the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const DiagnosticIncident& incident : mapping.incidents)
        m_recorder->record(incident, now);
    return mapping;
}

void DictationFailureReporting::recordProtocolViolation(QUuid sessionIdentifier) const
{
    m_recorder->record(DiagnosticIncident { DiagnosticCategory::dictation, sessionIdentifier,
                           DiagnosticStage::streamFinish, DiagnosticCode::protocolViolation },
        QDateTime::currentDateTimeUtc());
}

QCoro::Task<> DictationFailureReporting::tellProduct(
    DictationFailureMapping::Handler handler, std::optional<DictationAvailability> availability) const
{
    // The handler is copied before it runs: it may outlive this object (the engine can be
    // destroyed while it is suspended).
    switch (handler) {
    case DictationFailureMapping::Handler::none:
        break;
    case DictationFailureMapping::Handler::authenticationInvalidation:
        // Without an availability there is no reason to pass on, so nothing is called even when a
        // handler is set. No member is touched after the await.
        if (const AuthenticationInvalidationHandler tell = m_authenticationInvalidationHandler;
            tell && availability)
            co_await tell(*availability);
        break;
    case DictationFailureMapping::Handler::quotaExhaustion:
        if (const QuotaExhaustionHandler tell = m_quotaExhaustionHandler; tell)
            co_await tell();
        break;
    }
}

} // namespace vantro
