// The session engine's one place where collaborator errors become its own vocabulary.
#include "App/AppCoordinator.h"

#include "App/DictationFailureMapping.h"

#include <QDateTime>

namespace vantro {

QCoro::Task<> AppCoordinator::handle(
    std::exception_ptr error, QUuid sessionIdentifier, DiagnosticStage stage, DictationFailure fallback)
{
    // An error of a dictation that has ended (or of another one) leaves no trace.
    if (m_sessionIdentifier != sessionIdentifier)
        co_return;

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
        // Told whether or not the reducer handled the event.
        co_await send(std::move(mapping.event));
        if (m_authenticationInvalidationHandler)
            co_await m_authenticationInvalidationHandler(availability);
        break;
    }
    case DictationFailureMapping::Handler::quotaExhaustion: {
        // Only while the failure is still what the engine shows: a cancel, a termination or
        // a new dictation during the send means the user has moved on.
        const quint64 generation = m_lifecycleGeneration;
        const DictationFailure failure = mapping.event.failure();
        co_await send(std::move(mapping.event));
        if (m_lifecycleGeneration == generation && m_state == DictationState::failed(failure)
            && m_quotaExhaustionHandler)
            co_await m_quotaExhaustionHandler();
        break;
    }
    }
}

} // namespace vantro
