// The session engine's one place where collaborator errors become its own vocabulary.
#include "Dictation/AppCoordinator.h"

#include "Dictation/DictationFailureMapping.h"

#include <QDateTime>

namespace vantro {

QCoro::Task<> AppCoordinator::handle(
    std::exception_ptr error, QUuid sessionIdentifier, DiagnosticStage stage, DictationFailure fallback)
{
    // An error of a dictation that has ended (or of another one) leaves no trace.
    if (!isCurrent(sessionIdentifier))
        co_return;
    // The engine may be destroyed while the event is sent or a handler runs.
    const QPointer<AppCoordinator> self(this);

    DictationFailureMapping mapping = DictationFailureMapping::map(error, sessionIdentifier, stage, fallback);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const DiagnosticIncident& incident : mapping.incidents)
        m_diagnosticRecorder->record(incident, now);

    switch (mapping.handler) {
    case DictationFailureMapping::Handler::none:
        co_await send(std::move(mapping.event));
        break;
    case DictationFailureMapping::Handler::authenticationInvalidation: {
        const DictationAvailability availability = mapping.event.availability();
        const AuthenticationInvalidationHandler handler = m_authenticationInvalidationHandler;
        // Told whether or not the reducer handled the event.
        co_await send(std::move(mapping.event));
        if (self && handler)
            co_await handler(availability);
        break;
    }
    case DictationFailureMapping::Handler::quotaExhaustion: {
        // Only while the failure is still what the engine shows: a cancel, a termination or
        // a new dictation during the send means the user has moved on.
        const quint64 generation = m_lifecycleGeneration;
        const DictationFailure failure = mapping.event.failure();
        const QuotaExhaustionHandler handler = m_quotaExhaustionHandler;
        co_await send(std::move(mapping.event));
        if (self && m_lifecycleGeneration == generation && m_state == DictationState::failed(failure)
            && handler)
            co_await handler();
        break;
    }
    }
}

} // namespace vantro
