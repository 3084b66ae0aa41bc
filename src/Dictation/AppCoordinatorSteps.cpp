// The session engine's effects that work through its parts (the start of a recording, its
// end and the way of its text to the target), and the one place where the collaborators'
// errors become the engine's events.
#include "Dictation/AppCoordinator.h"

#include "Dictation/DictationLatencyExport.h"

namespace vantro {

using EventKind = DictationEvent::Kind;
using StateKind = DictationState::Kind;

// --- the recording ------------------------------------------------------------------------

QCoro::Task<> AppCoordinator::startSession()
{
    if (!m_session || m_session->capture || m_session->client)
        co_return;
    co_await m_recording.start(m_session.get());
}

void AppCoordinator::receiveAudioLevel(double level, QUuid sessionIdentifier)
{
    if (!isCurrent(sessionIdentifier))
        return;
    if (m_state.kind() != StateKind::listening)
        return;
    publishAudioLevel(m_audioLevelSmoother.update(level));
}

// --- the end and the text ------------------------------------------------------------------

QCoro::Task<> AppCoordinator::stopAndFinalize()
{
    if (!m_session || !m_session->capture || !m_session->client) {
        co_await send(DictationEvent::sessionFailed(DictationFailure::serviceUnavailable));
        co_return;
    }
    const QPointer<DictationSession> session = m_session.get();
    const QUuid identifier = session->identifier();
    QCoro::Task<DictationStepOutcome<DictationStreamingResult>> finalizing = m_finishing.finalize(session);
    DictationStepOutcome<DictationStreamingResult> finalized = co_await std::move(finalizing);
    if (finalized.isStale())
        co_return;
    if (const DictationStepFailure* failure = finalized.failure()) {
        co_await handle(*failure, identifier);
        co_return;
    }
    const DictationStreamingResult result = std::move(finalized.value());
    if (!DictationFinishing::isAcceptable(result)) {
        m_failureReporting.recordProtocolViolation(identifier);
        co_await send(DictationEvent::sessionFailed(DictationFailure::protocolViolation));
        co_return;
    }
    publishFallbackReason(result.fallbackReason);
    QCoro::Task<bool> sending = send(DictationEvent::finalTranscript(result.text));
    co_await std::move(sending);
}

QCoro::Task<> AppCoordinator::prepareFinal(QString text)
{
    if (!m_session)
        co_return;
    QCoro::Task<DictationStepOutcome<DictationEvent>> preparing
        = m_finishing.prepare(m_session.get(), std::move(text), m_mode);
    DictationStepOutcome<DictationEvent> prepared = co_await std::move(preparing);
    if (prepared.isStale())
        co_return;
    QCoro::Task<bool> sending = send(std::move(prepared.value()));
    co_await std::move(sending);
}

QCoro::Task<> AppCoordinator::insert(QString text)
{
    if (m_session && m_session->destination() == SessionDestination::voiceTest) {
        publishVoiceTestResultText(std::move(text));
        co_await send(DictationEvent::plain(EventKind::insertionSucceeded));
        co_return;
    }
    if (!m_session || !m_session->target) {
        // No target was captured: the text goes to the result-fallback window.
        co_await send(DictationEvent::plain(EventKind::insertionFailed));
        co_return;
    }
    // A text the target never took counts as not inserted and stays for the user in the
    // result-fallback window.
    const QPointer<DictationSession> session = m_session.get();
    QCoro::Task<DictationStepOutcome<bool>> pasting = m_finishing.paste(session, std::move(text));
    DictationStepOutcome<bool> pasted = co_await std::move(pasting);
    if (pasted.isStale() || m_session.get() != session)
        co_return;
    const bool written = pasted.value();
    m_lastLatency = session->latency;
#ifdef VANTRO_TESTING
    exportDictationLatency(m_lastLatency, written);
#endif
    co_await send(
        DictationEvent::plain(written ? EventKind::insertionSucceeded : EventKind::insertionFailed));
}

// --- failures ----------------------------------------------------------------------------

QCoro::Task<> AppCoordinator::handle(DictationStepFailure failure, QUuid sessionIdentifier)
{
    // An error of a dictation that has ended (or of another one) leaves no trace.
    if (!isCurrent(sessionIdentifier))
        co_return;
    // The engine may be destroyed while the event is sent or a handler runs.
    const QPointer<AppCoordinator> self(this);
    DictationFailureMapping mapping = m_failureReporting.record(failure, sessionIdentifier);
    using Handler = DictationFailureMapping::Handler;
    const Handler handler = mapping.handler;
    const std::optional<DictationAvailability> availability = handler == Handler::authenticationInvalidation
        ? std::optional(mapping.event.availability())
        : std::nullopt;
    const std::optional<DictationFailure> shownFailure
        = handler == Handler::quotaExhaustion ? std::optional(mapping.event.failure()) : std::nullopt;
    const quint64 generation = m_lifecycleGeneration;

    co_await send(std::move(mapping.event));
    if (!self)
        co_return;
    // The authentication handler is told whether or not the reducer handled the event; the
    // quota handler only while the failure is still what the engine shows: a cancel, a
    // termination or a new dictation during the send means the user has moved on.
    if (shownFailure
        && (m_lifecycleGeneration != generation || m_state != DictationState::failed(*shownFailure)))
        co_return;
    co_await m_failureReporting.tellProduct(handler, availability);
}

} // namespace vantro
