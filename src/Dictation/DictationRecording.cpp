#include "Dictation/DictationRecording.h"

#include "Dictation/DictationRecordingLimits.h"
#include "Dictation/DictationServiceDeadline.h"
#include "Dictation/DictationServiceWait.h"
#include "Dictation/MainThreadDelivery.h"
#include "Support/Attempt.h"
#include "Support/MainThread.h"
#include "Support/Spawn.h"

namespace vantro {

using Outcome = DictationStepOutcome<>;

DictationRecording::DictationRecording(const AppDependencies& dependencies, DictationEngineReference engine)
    : m_dependencies(dependencies)
    , m_engine(std::move(engine))
{
}

// The engine owns both this object and the session and destroys the session first, so
// while the session exists this object and the engine do too.

QCoro::Task<> DictationRecording::start(QPointer<DictationSession> session) const
{
    const QUuid identifier = session->identifier();
    const DictationEngineReference engine = m_engine;
    QCoro::Task<Outcome> opening = open(session);
    const Outcome opened = co_await std::move(opening);
    if (opened.isStale())
        co_return;
    if (const DictationStepFailure* failure = opened.failure()) {
        co_await engine.get()->handle(*failure, identifier);
        co_return;
    }

    session->pumpTask = DictationRecordingLimits::startAudioPump(
        session->audioPump, session->client,
        [engine, identifier](
            std::exception_ptr error) { return reportPumpFailure(engine, identifier, error); },
        [this, session] {
            if (!session)
                return;
            // Ends the recording exactly as the maximum duration does, from a task of its
            // own: the stop waits for this pump to finish, so the pump must not wait for
            // the stop.
            session->audioBudgetReached = true;
            armMaximumDuration(*session);
        });
    co_await engine.get()->send(DictationEvent::plain(DictationEvent::Kind::sessionStarted));
    if (!session)
        co_return;
    armMaximumDuration(*session);
}

QCoro::Task<Outcome> DictationRecording::open(QPointer<DictationSession> session) const
{
    const std::shared_ptr<DictationAudioCapturing> capture = m_dependencies.captureFactory();
    session->capture = capture;
    const auto isCurrent = [&session] { return !session.isNull(); };

    QCoro::Task<Attempt<void>> preflighting = attempt(capture->preflight(), isCurrent);
    const Attempt<void> preflight = co_await std::move(preflighting);
    if (preflight.stale())
        co_return Outcome::stale();
    if (preflight.failed())
        co_return Outcome::failed(
            preflight.error(), DiagnosticStage::capturePreflight, DictationFailure::captureUnavailable);

    QCoro::Task<Attempt<DictationStreamingSession>> restoring
        = attempt(m_dependencies.streamingSessionFactory(), isCurrent);
    Attempt<DictationStreamingSession> restored = co_await std::move(restoring);
    if (restored.stale())
        co_return Outcome::stale();
    if (restored.failed())
        co_return Outcome::failed(
            restored.error(), DiagnosticStage::sessionRestore, DictationFailure::serviceUnavailable);
    DictationStreamingSession streaming = std::move(restored).value();
    session->client = streaming.client;

    // The maximum duration counts from the start of the recording.
    session->captureStartedAt = m_dependencies.clock->now();
    QCoro::Task<Attempt<std::shared_ptr<DictationAudioFrameStream>>> capturing
        = attempt(capture->start(audioLevelReport(m_engine, session->identifier())), isCurrent);
    Attempt<std::shared_ptr<DictationAudioFrameStream>> frames = co_await std::move(capturing);
    if (frames.stale())
        co_return Outcome::stale();
    if (frames.failed())
        co_return Outcome::failed(
            frames.error(), DiagnosticStage::captureStart, DictationFailure::captureUnavailable);
    // Frames are read from now on, while the client is still starting.
    session->audioPump = std::make_shared<DictationAudioPump>(std::move(frames).value());
    QCoro::Task<Outcome> streamingStart = startStreaming(session, std::move(streaming));
    co_return co_await std::move(streamingStart);
}

QCoro::Task<Outcome> DictationRecording::startStreaming(
    QPointer<DictationSession> session, DictationStreamingSession streaming) const
{
    const QUuid identifier = session->identifier();
    const std::shared_ptr<DictationStreamingServing> client = streaming.client;
    const auto isCurrent = [&session] { return !session.isNull(); };
    // A mode change made while the steps before were suspended counts.
    const RealtimeSessionMode mode = m_engine.get()->streamingMode() == DictationMode::verbatim
        ? RealtimeSessionMode::verbatim
        : RealtimeSessionMode::smart;
    DictationPartialHandler onPartial = [engine = m_engine, identifier](QString text) {
        return deliverOnMainThread(&DictationRecording::report, engine, identifier,
            DictationEvent::partialTranscript({ std::move(text) }));
    };
    DictationOrganizingHandler onOrganizing = [engine = m_engine, identifier] {
        return deliverOnMainThread(&DictationRecording::report, engine, identifier,
            DictationEvent::plain(DictationEvent::Kind::organizingStarted));
    };
    const Task<> starting
        = spawn([client, accessToken = streaming.accessToken, mode, onPartial = std::move(onPartial),
                    onOrganizing = std::move(onOrganizing)](std::stop_token) mutable {
              return client->start(accessToken, mode, std::move(onPartial), std::move(onOrganizing));
          });
    if (!session) // the client's reports run inside the call
        co_return Outcome::stale();
    // A service that never acknowledges must not hold the microphone open and the user at
    // "Connecting" for ever: past the deadline, counted from the start of the capture, the
    // dictation fails as if the service could not be reached. The wait also ends when the
    // session goes.
    const std::stop_token wait = starting.isFinished()
        ? std::stop_token()
        : armServiceDeadline(*session, m_dependencies.clock, *session->captureStartedAt + startTimeout);
    QCoro::Task<Attempt<void>> waiting = attempt(awaitServiceAnswer(starting, wait), isCurrent);
    const Attempt<void> started = co_await std::move(waiting);
    if (started.stale())
        co_return Outcome::stale();
    session->serviceDeadlineTask.cancel();
    if (started.failed())
        co_return Outcome::failed(
            started.error(), DiagnosticStage::streamStart, DictationFailure::serviceUnavailable);
    co_return Outcome::done();
}

void DictationRecording::armMaximumDuration(DictationSession& session) const
{
    DictationRecordingLimits::armMaximumDuration(session, m_dependencies.clock,
        m_dependencies.maximumDuration, [engine = m_engine, identifier = session.identifier()] {
            return report(
                engine, identifier, DictationEvent::plain(DictationEvent::Kind::maximumDurationReached));
        });
}

DictationAudioLevelHandler DictationRecording::audioLevelReport(
    DictationEngineReference engine, QUuid sessionIdentifier)
{
    return [engine, sessionIdentifier](double level) {
        // On the audio thread: post the level to the engine's thread and return.
        onMainThread([engine, sessionIdentifier, level] {
            if (DictationEngineLink* link = engine.get())
                link->receiveAudioLevel(level, sessionIdentifier);
        });
    };
}

QCoro::Task<> DictationRecording::report(
    DictationEngineReference engine, QUuid sessionIdentifier, DictationEvent event)
{
    DictationEngineLink* link = engine.get();
    if (!link || !link->isCurrent(sessionIdentifier))
        co_return;
    QCoro::Task<bool> sending = link->send(std::move(event));
    co_await std::move(sending);
}

QCoro::Task<> DictationRecording::reportPumpFailure(
    DictationEngineReference engine, QUuid sessionIdentifier, std::exception_ptr error)
{
    if (DictationEngineLink* link = engine.get())
        co_await link->handle(
            { std::move(error), DiagnosticStage::audioPump, DictationFailure::captureUnavailable },
            sessionIdentifier);
}

} // namespace vantro
