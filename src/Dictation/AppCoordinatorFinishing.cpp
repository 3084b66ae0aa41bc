// The session engine's stop, finalisation, preparation and insertion.
#include "Dictation/AppCoordinator.h"

#include "Dictation/DictationLatencyExport.h"
#include "Dictation/DictationServiceWait.h"
#include "Support/Attempt.h"
#include "Support/Spawn.h"
#include "Support/Unicode.h"

#include <QDateTime>

namespace vantro {

using EventKind = DictationEvent::Kind;

namespace {

// A final result is used only when its text is not blank and it names the verbatim
// fallback exactly when it gives a reason for it.
bool isAcceptable(const DictationStreamingResult& result)
{
    if (!Unicode::isNonEmptyAfterTrimming(result.text))
        return false;
    const bool fallbackMode = result.mode == RealtimeFinalResultMode::verbatimFallback;
    return fallbackMode == result.fallbackReason.has_value();
}

} // namespace

QCoro::Task<> AppCoordinator::stopAndFinalize()
{
    if (!m_session || !m_session->capture || !m_session->client) {
        co_await send(DictationEvent::sessionFailed(DictationFailure::serviceUnavailable));
        co_return;
    }
    const QPointer<DictationSession> session = m_session.get();
    const QUuid identifier = session->identifier();
    const auto capture = session->capture;
    const auto client = session->client;
    const auto isCurrent = [&session] { return !session.isNull(); };

    session->stopMaximumDuration();

    co_await capture->stop();
    if (!session)
        co_return;

    // Every frame recorded before the stop reaches the client before the final result is
    // asked for.
    if (session->pumpTask.isValid()) {
        const Task<> pump = session->pumpTask;
        QCoro::Task<Attempt<void>> draining = attempt(pump.result(), isCurrent);
        const Attempt<void> drained = co_await std::move(draining);
        if (drained.stale())
            co_return;
        if (drained.failed()) {
            co_await handle(drained.error(), identifier, DiagnosticStage::audioPump,
                DictationFailure::captureUnavailable);
            co_return;
        }
    }

    const Task<DictationStreamingResult> finishing
        = spawn([client](std::stop_token) { return client->finishResult(); });
    if (!session) // the client's callbacks run inside the call
        co_return;
    // A service that stays silent after the end of the audio must not keep the dictation
    // waiting for ever: past the deadline it ends as a lost connection would. The wait also
    // ends when the session goes. (A result that is there at once needs no deadline.)
    const std::stop_token wait = finishing.isFinished()
        ? std::stop_token()
        : armServiceDeadline(*session, m_dependencies.clock->now() + finalResultTimeout);
    QCoro::Task<Attempt<DictationStreamingResult>> waiting
        = attempt(awaitServiceAnswer(finishing, wait), isCurrent);
    Attempt<DictationStreamingResult> answered = co_await std::move(waiting);
    if (answered.stale())
        co_return;
    session->serviceDeadlineTask.cancel();
    if (answered.failed()) {
        co_await handle(answered.error(), identifier, DiagnosticStage::streamFinish,
            DictationFailure::serviceUnavailable);
        co_return;
    }
    session->latency.mark(DictationLatency::Step::finalText);
    const DictationStreamingResult result = std::move(answered).value();

    if (!isAcceptable(result)) {
        m_diagnosticRecorder->record(DiagnosticIncident { DiagnosticCategory::dictation, identifier,
                                         DiagnosticStage::streamFinish, DiagnosticCode::protocolViolation },
            QDateTime::currentDateTimeUtc());
        co_await send(DictationEvent::sessionFailed(DictationFailure::protocolViolation));
        co_return;
    }
    publishFallbackReason(result.fallbackReason);
    QCoro::Task<bool> sending = send(DictationEvent::finalTranscript(result.text));
    co_await std::move(sending);
}

std::stop_token AppCoordinator::armServiceDeadline(DictationSession& session, Clock::Instant deadline)
{
    const std::shared_ptr<DictationClock> clock = m_dependencies.clock;
    // Stopped by the timer when the deadline passes, or by the session when it goes.
    auto expiry = std::make_shared<std::stop_source>();
    session.serviceWait = expiry;
    session.serviceDeadlineTask.cancel();
    session.serviceDeadlineTask = spawn([clock, deadline, expiry](std::stop_token token) {
        return runServiceDeadline(clock, deadline, expiry, std::move(token));
    });
    return expiry->get_token();
}

QCoro::Task<> AppCoordinator::runServiceDeadline(std::shared_ptr<DictationClock> clock,
    Clock::Instant deadline, std::shared_ptr<std::stop_source> expiry, std::stop_token token)
{
    try {
        co_await clock->sleepUntil(deadline, token);
    } catch (...) {
        co_return;
    }
    if (!token.stop_requested())
        expiry->request_stop();
}

QCoro::Task<> AppCoordinator::prepareFinal(QString text)
{
    if (!m_session)
        co_return;
    const QPointer<DictationSession> session = m_session.get();

    std::optional<QString> prepared;
    try {
        QCoro::Task<QString> preparing = m_dependencies.finalPreparer->prepare(text, m_mode);
        prepared = co_await std::move(preparing);
    } catch (...) {
        // The dictionary could not be applied: the transcript goes on unchanged; nothing
        // is recorded.
    }
    if (!session)
        co_return;
    session->latency.mark(DictationLatency::Step::textPrepared);
    QCoro::Task<bool> sending = prepared && Unicode::isNonEmptyAfterTrimming(*prepared)
        ? send(DictationEvent::finalPrepared(std::move(*prepared)))
        : send(DictationEvent::finalPreparedWithFallback(std::move(text)));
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
    // The paste may wait a few seconds for the target to take the text; a text it never
    // took counts as not inserted and stays for the user in the result-fallback window.
    const std::shared_ptr<DictationTargetHandling> handler = m_dependencies.targetHandler;
    const QPointer<DictationSession> session = m_session.get();
    const bool written = co_await handler->insert(text, *m_session->target);
    if (!session || m_session.get() != session)
        co_return;
    handler->markInsertionSteps(session->latency);
    m_lastLatency = session->latency;
#ifdef VANTRO_TESTING
    exportDictationLatency(m_lastLatency, written);
#endif
    co_await send(
        DictationEvent::plain(written ? EventKind::insertionSucceeded : EventKind::insertionFailed));
}

} // namespace vantro
