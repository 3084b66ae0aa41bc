// The session engine's start of a dictation, the callbacks of capture and client, the audio
// pump and the maximum-duration timer.
#include "Dictation/AppCoordinator.h"

#include "Dictation/DictationServiceWait.h"
#include "Support/Attempt.h"
#include "Support/MainThread.h"
#include "Support/Spawn.h"

#include <QCoreApplication>

namespace vantro {

using EventKind = DictationEvent::Kind;
using StateKind = DictationState::Kind;

// Takes a dictation from an empty session to a running recording, then feeds what capture, client
// and timers report back as events. The start runs preflight, service session, capture, client
// start, audio pump and duration timer in that order, each step storing what it made in the
// session so that ending the session can reach it. Callbacks and tasks outlive their dictation, so
// they carry a weak engine pointer and the session's identifier, and both are checked on arrival.
// Errors go through `handle` with the stage at which they occurred; a session that vanished
// meanwhile ends the step silently.
QCoro::Task<> AppCoordinator::startSession()
{
    // A session that already has a capture or client has been started before; a second call must
    // not replace them, so it returns without sending an event.
    if (!m_session || m_session->capture || m_session->client)
        co_return;
    // The dictation is current as long as its session exists; after every await below,
    // a session that is gone (cancelled, released, or the engine destroyed) ends this.
    const QPointer<DictationSession> session = m_session.get();
    const QUuid identifier = session->identifier();

    const std::shared_ptr<DictationAudioCapturing> capture = m_dependencies.captureFactory();
    // Stored before the first await, so a session that ends during the preflight already holds its
    // capture. The local pointer keeps the object alive for this coroutine either way.
    session->capture = capture;

    const auto isCurrent = [&session] { return !session.isNull(); };

    QCoro::Task<Attempt<void>> preflighting = attempt(capture->preflight(), isCurrent);
    const Attempt<void> preflight = co_await std::move(preflighting);
    // Stale is tested before failed at each step: an error that arrives after the dictation has
    // ended is neither recorded nor shown.
    if (preflight.stale())
        co_return;
    if (preflight.failed()) {
        co_await handle(preflight.error(), identifier, DiagnosticStage::capturePreflight,
            DictationFailure::captureUnavailable);
        co_return;
    }

    QCoro::Task<Attempt<DictationStreamingSession>> restoring
        = attempt(m_dependencies.streamingSessionFactory(), isCurrent);
    Attempt<DictationStreamingSession> restored = co_await std::move(restoring);
    if (restored.stale())
        co_return;
    if (restored.failed()) {
        co_await handle(restored.error(), identifier, DiagnosticStage::sessionRestore,
            DictationFailure::serviceUnavailable);
        co_return;
    }
    DictationStreamingSession streaming = std::move(restored).value();
    // The session shares the client, while the access token stays in `streaming` and travels on to
    // `startStreaming`; it is not kept in the session here.
    session->client = streaming.client;

    // The maximum duration counts from the start of the recording.
    session->captureStartedAt = m_dependencies.clock->now();
    // The weak pointer is tested only inside the posted call, on the main thread, where the engine
    // lives. The identifier lets `receiveAudioLevel` drop a level that was still queued when its
    // dictation ended.
    DictationAudioLevelHandler onAudioLevel = [self = QPointer(this), identifier](double level) {
        // On the audio thread: post the level to the engine's thread and return.
        onMainThread([self, identifier, level] {
            if (self)
                self->receiveAudioLevel(level, identifier);
        });
    };
    QCoro::Task<Attempt<std::shared_ptr<DictationAudioFrameStream>>> capturing
        = attempt(capture->start(std::move(onAudioLevel)), isCurrent);
    Attempt<std::shared_ptr<DictationAudioFrameStream>> frames = co_await std::move(capturing);
    if (frames.stale())
        co_return;
    if (frames.failed()) {
        co_await handle(
            frames.error(), identifier, DiagnosticStage::captureStart, DictationFailure::captureUnavailable);
        co_return;
    }
    // Frames are read from now on, while the client is still starting.
    session->audioPump = std::make_shared<DictationAudioPump>(std::move(frames).value());
    co_await startStreaming(session, std::move(streaming));
}

QCoro::Task<> AppCoordinator::startStreaming(
    QPointer<DictationSession> session, DictationStreamingSession streaming)
{
    // The session must exist on entry and `captureStartedAt` must be set, because both are
    // dereferenced without a check. `startSession` ensures this by calling with no await after its
    // last stale test.
    const QUuid identifier = session->identifier();
    const std::shared_ptr<DictationStreamingServing> client = streaming.client;
    const auto isCurrent = [&session] { return !session.isNull(); };
    // A mode change made while the steps above were suspended counts.
    const RealtimeSessionMode mode
        = m_mode == DictationMode::verbatim ? RealtimeSessionMode::verbatim : RealtimeSessionMode::smart;
    DictationPartialHandler onPartial = [self = QPointer(this), identifier](QString text) {
        return deliverPartial(self, identifier, std::move(text));
    };
    DictationOrganizingHandler onOrganizing
        = [self = QPointer(this), identifier]() { return deliverOrganizing(self, identifier); };
    // Run as a task of its own so that the wait below can be given up at the deadline while the
    // client's start is still pending. The lambda moves its handlers out, so it can serve one call
    // only.
    const Task<> starting
        = spawn([client, accessToken = streaming.accessToken, mode, onPartial = std::move(onPartial),
                    onOrganizing = std::move(onOrganizing)](std::stop_token) mutable {
              return client->start(accessToken, mode, std::move(onPartial), std::move(onOrganizing));
          });
    if (!session)
        co_return;
    // A service that never acknowledges must not hold the microphone open and the user at
    // "Connecting" for ever: past the deadline, counted from the start of the capture, the
    // dictation fails as if the service could not be reached. The wait also ends when the
    // session goes.
    const std::stop_token wait = starting.isFinished()
        ? std::stop_token()
        : armServiceDeadline(*session, *session->captureStartedAt + streamStartTimeout);
    QCoro::Task<Attempt<void>> waiting = attempt(awaitServiceAnswer(starting, wait), isCurrent);
    const Attempt<void> started = co_await std::move(waiting);
    if (started.stale())
        co_return;
    // Cancelled before the outcome is examined, so neither the failure path nor the running
    // dictation keeps a start deadline.
    session->serviceDeadlineTask.cancel();
    if (started.failed()) {
        co_await handle(
            started.error(), identifier, DiagnosticStage::streamStart, DictationFailure::serviceUnavailable);
        co_return;
    }

    // Stored before `sessionStarted` is sent: a stop handled during that send finds the pump in
    // `stopAndFinalize` and drains it before asking for the final result.
    session->pumpTask = makePumpTask(session->audioPump, client, identifier);
    co_await send(DictationEvent::plain(EventKind::sessionStarted));
    if (!session)
        co_return;
    // Arming this late does not lengthen the recording, since the deadline is computed from the
    // start of the capture.
    armMaximumDuration(*session);
}

// --- callbacks ---------------------------------------------------------------------------

QCoro::Task<> AppCoordinator::deliverPartial(
    QPointer<AppCoordinator> self, QUuid sessionIdentifier, QString text)
{
    if (!isMainThread()) {
        // The application object is the context because the engine may be gone by the time the
        // call runs. The task returned inside is not awaited; a QCoro task starts at once and
        // continues without its handle.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sessionIdentifier, text] {
                if (self)
                    self->receivePartial(text, sessionIdentifier);
            },
            Qt::QueuedConnection);
        // Off the main thread the client's await ends as soon as the text is queued; on the main
        // thread it lasts until the event has been handled.
        co_return;
    }
    if (self) {
        QCoro::Task<> receiving = self->receivePartial(std::move(text), sessionIdentifier);
        co_await std::move(receiving);
    }
}

QCoro::Task<> AppCoordinator::deliverOrganizing(QPointer<AppCoordinator> self, QUuid sessionIdentifier)
{
    if (!isMainThread()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sessionIdentifier] {
                if (self)
                    self->receiveOrganizing(sessionIdentifier);
            },
            Qt::QueuedConnection);
        co_return;
    }
    if (self)
        co_await self->receiveOrganizing(sessionIdentifier);
}

void AppCoordinator::receiveAudioLevel(double level, QUuid sessionIdentifier)
{
    if (!isCurrent(sessionIdentifier))
        return;
    // Levels outside `listening` do not reach the smoother either, so they cannot influence the
    // values shown later.
    if (m_state.kind() != StateKind::listening)
        return;
    publishAudioLevel(m_audioLevelSmoother.update(level));
}

QCoro::Task<> AppCoordinator::receivePartial(QString text, QUuid sessionIdentifier)
{
    if (!isCurrent(sessionIdentifier))
        co_return;
    QCoro::Task<bool> sending
        = send(DictationEvent::partialTranscript(TranscriptSnapshot { std::move(text) }));
    co_await std::move(sending);
}

QCoro::Task<> AppCoordinator::receiveOrganizing(QUuid sessionIdentifier)
{
    if (!isCurrent(sessionIdentifier))
        co_return;
    co_await send(DictationEvent::plain(EventKind::organizingStarted));
}

// --- the audio pump ----------------------------------------------------------------------

Task<> AppCoordinator::makePumpTask(std::shared_ptr<DictationAudioPump> pump,
    std::shared_ptr<DictationStreamingServing> client, QUuid sessionIdentifier)
{
    return spawn([self = QPointer(this), pump = std::move(pump), client = std::move(client),
                     sessionIdentifier](std::stop_token token) {
        // `runPump` receives everything as parameters, which its coroutine frame keeps, so it does
        // not depend on the lambda's captures.
        return runPump(self, pump, client, sessionIdentifier, std::move(token));
    });
}

QCoro::Task<> AppCoordinator::runPump(QPointer<AppCoordinator> self, std::shared_ptr<DictationAudioPump> pump,
    std::shared_ptr<DictationStreamingServing> client, QUuid sessionIdentifier, std::stop_token token)
{
    // No currency check is passed here; `handle` and `audioBudgetReached` compare the identifier
    // themselves.
    QCoro::Task<Attempt<DictationAudioPump::Outcome>> pumping
        = attempt(pump->sendAll(std::move(client), std::move(token)));
    const Attempt<DictationAudioPump::Outcome> outcome = co_await std::move(pumping);
    if (outcome.failed()) {
        if (self)
            co_await self->handle(outcome.error(), sessionIdentifier, DiagnosticStage::audioPump,
                DictationFailure::captureUnavailable);
        // Rethrown so that the pump task itself ends as failed. Otherwise a stop waiting for it
        // would take the lost frames for a complete drain and ask for a final result.
        outcome.rethrow();
    }
    if (outcome.value() == DictationAudioPump::Outcome::budgetReached && self)
        self->audioBudgetReached(sessionIdentifier);
}

void AppCoordinator::audioBudgetReached(QUuid sessionIdentifier)
{
    if (!isCurrent(sessionIdentifier))
        return;
    // Ends the recording exactly as the maximum duration does, from a task of its own: the
    // stop waits for this pump to finish, so the pump must not wait for the stop.
    m_session->audioBudgetReached = true;
    // The flag outlasts this call: if `startStreaming` arms the timer again afterwards, the
    // deadline is still immediate and not the full duration.
    armMaximumDuration(*m_session);
}

// --- the maximum-duration timer ------------------------------------------------------------

void AppCoordinator::armMaximumDuration(DictationSession& session)
{
    const std::shared_ptr<DictationClock> clock = m_dependencies.clock;
    const Clock::Instant startedAt = session.captureStartedAt.value_or(clock->now());
    // With a maximum of 300 s, a capture started at 100 s and acknowledged at 104 s gets the
    // deadline 400 s, leaving 296 s. If the audio budget is reached at 250 s, the deadline becomes
    // 250 s and the sleep has nothing left to wait for.
    const Clock::Instant deadline
        = session.audioBudgetReached ? clock->now() : startedAt + m_dependencies.maximumDuration;
    const QUuid sessionIdentifier = session.identifier();
    session.replaceMaximumDurationTask(
        spawn([self = QPointer(this), sessionIdentifier, clock, deadline](std::stop_token token) {
            return runMaximumDurationTimer(self, sessionIdentifier, clock, deadline, std::move(token));
        }));
}

QCoro::Task<> AppCoordinator::runMaximumDurationTimer(QPointer<AppCoordinator> self, QUuid sessionIdentifier,
    std::shared_ptr<DictationClock> clock, Clock::Instant deadline, std::stop_token token)
{
    try {
        co_await clock->sleepUntil(deadline, token);
    } catch (...) {
        co_return;
    }
    // A stop can be requested without the sleep throwing, so the token is tested again before the
    // event is sent.
    if (token.stop_requested())
        co_return;
    if (self)
        co_await self->maximumDurationReached(sessionIdentifier);
}

QCoro::Task<> AppCoordinator::maximumDurationReached(QUuid sessionIdentifier)
{
    // Keeps a timer of an earlier dictation from stopping the one that runs now.
    if (!isCurrent(sessionIdentifier))
        co_return;
    co_await send(DictationEvent::plain(EventKind::maximumDurationReached));
}

} // namespace vantro
