/*
 * Drives a dictation as a state machine. Commands become events for send(), the reducer answers
 * with a new state and a list of effects, and send() publishes the state and runs the effects in
 * order. Effects such as captureTarget() report back by sending events of their own, so calls to
 * send() nest. The session identifier, capture, client and target belong to the current dictation
 * and are dropped together when it is cancelled or released.
 */
#include "App/AppCoordinator.h"

#include "Domain/DictationStateReducer.h"
#include "Support/Spawn.h"

namespace vantro {

using EventKind = DictationEvent::Kind;
using StateKind = DictationState::Kind;

// The initial state is stored without emitting stateChanged, so observers have to read it
// themselves the first time.
AppCoordinator::AppCoordinator(AppDependencies dependencies, DictationState initialState, DictationMode mode,
    std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder, QuotaExhaustionHandler quotaExhaustionHandler,
    AuthenticationInvalidationHandler authenticationInvalidationHandler, QObject* parent)
    : QObject(parent)
    , m_state(std::move(initialState))
    , m_mode(mode)
    , m_dependencies(std::move(dependencies))
    , m_authenticationInvalidationHandler(std::move(authenticationInvalidationHandler))
    , m_diagnosticRecorder(std::move(diagnosticRecorder))
    , m_quotaExhaustionHandler(std::move(quotaExhaustionHandler))
{
}

AppCoordinator::~AppCoordinator()
{
    // The tasks hold the engine weakly and stop touching it once it is gone; stopping them
    // here also ends their waits on the capture, the client and the clock.
    m_maximumDurationTask.cancel();
    m_pumpTask.cancel();
    if (m_audioPump)
        m_audioPump->cancel();
}

// --- published values ------------------------------------------------------------------

void AppCoordinator::publishState(DictationState state)
{
    // The member changes before the signal, so a directly connected slot that reads the state back
    // gets the new one. The other publish methods keep the same order.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void AppCoordinator::publishAudioLevel(std::optional<double> level)
{
    m_audioLevel = level;
    Q_EMIT audioLevelChanged();
}

void AppCoordinator::publishFallbackReason(std::optional<RealtimeFallbackReason> reason)
{
    m_completionTextOptimizationFallbackReason = reason;
    Q_EMIT completionTextOptimizationFallbackReasonChanged();
}

void AppCoordinator::publishVoiceTestResultText(std::optional<QString> text)
{
    m_voiceTestResultText = std::move(text);
    Q_EMIT voiceTestResultTextChanged();
}

void AppCoordinator::resetAudioLevelSmoother()
{
    // Puts the smoother back at rest, so the next dictation's meter does not start from the last
    // level of this one.
    m_audioLevelSmoother.currentLevel = VantroAudioLevelSmoother::restingLevel;
}

// --- the event loop --------------------------------------------------------------------

QCoro::Task<bool> AppCoordinator::send(DictationEvent event)
{
    const EventKind kind = event.kind();
    // These four events raise the generation before the reducer is asked, so it moves even when
    // the current state does not handle them. A start raises it only once accepted, so a refused
    // start leaves the running dictation's generation alone.
    if (kind == EventKind::becameUnavailable || kind == EventKind::cancelRequested
        || kind == EventKind::authenticationLost || kind == EventKind::terminationRequested)
        ++m_lifecycleGeneration;

    DictationTransition transition = DictationStateReducer::reduce(m_state, event);
    if (!transition.handled)
        co_return false;
    if (kind == EventKind::start)
        ++m_lifecycleGeneration;
    // Published before the effects run, because events sent from inside an effect are reduced
    // against m_state. By the time the loop ends, nested events may have moved the state well past
    // this one.
    publishState(std::move(transition.state));

    // Each effect runs to its end before the next; effects send further events themselves,
    // so this nests.
    for (const DictationEffect& effect : transition.effects) {
        switch (effect.kind()) {
        case DictationEffect::Kind::prepareFinal: {
            QCoro::Task<> preparing = prepareFinal(effect.text());
            co_await std::move(preparing);
            break;
        }
        case DictationEffect::Kind::insert: {
            QCoro::Task<> inserting = insert(effect.text());
            co_await std::move(inserting);
            break;
        }
        case DictationEffect::Kind::captureTarget:
            co_await captureTarget();
            break;
        case DictationEffect::Kind::startSession:
            co_await startSession();
            break;
        case DictationEffect::Kind::stopAndFinalize:
            co_await stopAndFinalize();
            break;
        case DictationEffect::Kind::cancelSession:
            co_await cancelActiveSession();
            break;
        case DictationEffect::Kind::releaseSession:
            releaseCompletedSession();
            break;
        }
    }
    co_return true;
}

// --- commands ----------------------------------------------------------------------------

QCoro::Task<> AppCoordinator::start(SessionDestination destination)
{
    // A press during a cancellation does not start a new dictation.
    if (m_cancellationTask.isValid())
        co_return;
    publishFallbackReason(std::nullopt);
    publishAudioLevel(std::nullopt);
    resetAudioLevelSmoother();
    // Set before the event goes out: captureTarget() can run inside that send() and reads the
    // destination to decide whether a target is needed.
    m_sessionDestination = destination;
    co_await send(DictationEvent::start(m_mode));
}

QCoro::Task<> AppCoordinator::toggle()
{
    switch (m_state.kind()) {
    case StateKind::listening:
        // Stops whichever dictation is listening, a voice test included.
        co_await send(DictationEvent::plain(EventKind::stopRequested));
        break;
    case StateKind::idle:
    case StateKind::failed:
    case StateKind::completed:
        co_await start(SessionDestination::insertion);
        break;
    // While a dictation is starting, finalizing or inserting, a press is ignored.
    default:
        break;
    }
}

QCoro::Task<> AppCoordinator::toggleVoiceTest()
{
    switch (m_state.kind()) {
    case StateKind::listening:
        // A dictation meant for insertion is left running; the voice test control stops only its
        // own.
        if (m_sessionDestination == SessionDestination::voiceTest)
            co_await send(DictationEvent::plain(EventKind::stopRequested));
        break;
    case StateKind::idle:
    case StateKind::failed:
    case StateKind::completed:
        publishVoiceTestResultText(std::nullopt);
        co_await start(SessionDestination::voiceTest);
        break;
    default:
        break;
    }
}

QCoro::Task<bool> AppCoordinator::runCancellation(QPointer<AppCoordinator> self)
{
    // The coordinator may be gone before the spawned task gets to run. The pointer is a parameter,
    // so it lives in this coroutine's frame and not in the lambda that made the call.
    if (!self)
        co_return false;
    co_return co_await self->send(DictationEvent::plain(EventKind::cancelRequested));
}

QCoro::Task<bool> AppCoordinator::cancel()
{
    // A second caller joins the cancellation under way and gets the same result, so
    // cancelRequested is not sent twice. The local copy keeps the task reachable after the first
    // caller empties the member.
    if (m_cancellationTask.isValid()) {
        const Task<bool> inFlight = m_cancellationTask;
        co_return co_await inFlight.result();
    }
    const int generation = ++m_cancellationTaskGeneration;
    const Task<bool> cancellation
        = spawn([self = QPointer(this)](std::stop_token) { return runCancellation(self); });
    m_cancellationTask = cancellation;
    const bool handled = co_await cancellation.result();
    // Only the call whose number is still current empties the member. Until that happens start()
    // refuses to begin a dictation.
    if (m_cancellationTaskGeneration == generation)
        m_cancellationTask = {};
    co_return handled;
}

QCoro::Task<bool> AppCoordinator::retryInsertion()
{
    if (m_state.kind() != StateKind::resultFallback)
        co_return false;
    // The old target is handed back before a new one is captured. If the capture then fails, no
    // target is held and the state is still resultFallback, so the user can try again.
    if (m_target) {
        m_dependencies.targetHandler->discard(*m_target);
        m_target.reset();
    }
    const DictationTargetCaptureOutcome outcome = m_dependencies.targetHandler->capture();
    if (outcome.kind() != DictationTargetCaptureOutcome::Kind::captured)
        co_return false;
    m_target = outcome.target();
    co_await send(DictationEvent::plain(EventKind::insertionRetried));
    // send() returns after its effects have run, so the state read here already shows how the
    // insertion ended.
    co_return m_state.kind() == StateKind::completed;
}

void AppCoordinator::setMode(DictationMode mode)
{
    // The mode went into the start event, so it must not change while that dictation is under way.
    // A refused change emits nothing; an accepted one emits modeChanged even when the mode is the
    // same.
    switch (m_state.kind()) {
    case StateKind::starting:
    case StateKind::listening:
    case StateKind::finalizing:
    case StateKind::organizing:
    case StateKind::inserting:
        return;
    default:
        break;
    }
    m_mode = mode;
    Q_EMIT modeChanged();
}

QCoro::Task<> AppCoordinator::dismissFallback()
{
    co_await send(DictationEvent::plain(EventKind::fallbackDismissed));
}

QCoro::Task<> AppCoordinator::terminate()
{
    co_await send(DictationEvent::plain(EventKind::terminationRequested));
}

QCoro::Task<> AppCoordinator::restoreAvailability()
{
    co_await send(DictationEvent::plain(EventKind::becameAvailable));
}

void AppCoordinator::clearVoiceTestResult()
{
    publishVoiceTestResultText(std::nullopt);
}

#ifdef VANTRO_TESTING
AppCoordinator::SessionFields AppCoordinator::sessionFieldsForTesting() const
{
    // Held objects are reported as yes or no, so a test can see that they were let go without
    // keeping them alive itself.
    return { m_sessionIdentifier, m_capture != nullptr, m_client != nullptr, m_target.has_value(),
        m_pumpTask.isValid(), m_maximumDurationTask.isValid(), m_cancellationTask.isValid(), m_lifecycleGeneration };
}
#endif

// --- target capture ----------------------------------------------------------------------

QCoro::Task<> AppCoordinator::captureTarget()
{
    // An identifier still set means a dictation already holds the session, and the call ends
    // without sending an event. forgetSessionFields() clears it, so each dictation has to pass
    // through there before the next can capture.
    if (m_sessionIdentifier)
        co_return;
    m_sessionIdentifier = QUuid::createUuid();
    if (m_sessionDestination == SessionDestination::voiceTest) {
        // A voice test inserts nowhere, so it reports a captured target while m_target stays
        // empty. Code that uses the target has to allow for that.
        co_await send(DictationEvent::plain(EventKind::targetCaptured));
        co_return;
    }
    const DictationTargetCaptureOutcome outcome = m_dependencies.targetHandler->capture();
    switch (outcome.kind()) {
    case DictationTargetCaptureOutcome::Kind::captured:
        // Stored before the event is sent, since the effects that follow run inside that send().
        m_target = outcome.target();
        co_await send(DictationEvent::plain(EventKind::targetCaptured));
        break;
    case DictationTargetCaptureOutcome::Kind::unavailable:
        m_target.reset();
        co_await send(DictationEvent::plain(EventKind::targetUnavailable));
        break;
    case DictationTargetCaptureOutcome::Kind::blocked:
        m_target.reset();
        co_await send(DictationEvent::plain(EventKind::targetBlocked));
        break;
    }
}

// --- cancellation and release ------------------------------------------------------------

QCoro::Task<> AppCoordinator::cancelActiveSession()
{
    // Copied because forgetSessionFields() empties the members before these collaborators are told
    // to stop.
    const auto capture = m_capture;
    const auto client = m_client;
    const auto target = m_target;

    // Everything of the dictation is forgotten before any collaborator is told, so an
    // operation resuming meanwhile finds its dictation no longer current.
    m_maximumDurationTask.cancel();
    m_pumpTask.cancel();
    if (m_audioPump)
        m_audioPump->cancel();
    m_maximumDurationTask = {};
    m_pumpTask = {};
    forgetSessionFields();
    publishFallbackReason(std::nullopt);

    // The capture is ended before the client, and the target is given back after both. Each may be
    // missing when the cancellation comes early, for instance before a target was captured.
    if (capture)
        co_await capture->cancel();
    if (client)
        co_await client->cancel();
    if (target)
        m_dependencies.targetHandler->discard(*target);
}

// Forgets everything the current dictation held, so an operation resuming later finds its
// dictation no longer current; the caller has already stopped the timer and the pump.
void AppCoordinator::forgetSessionFields()
{
    m_audioPump.reset();
    m_capture.reset();
    m_client.reset();
    m_target.reset();
    m_sessionIdentifier.reset();
    // Back to the default, so anything that depends on the destination must read it before this
    // call.
    m_sessionDestination = SessionDestination::insertion;
    m_captureStartedAt.reset();
    m_audioBudgetReached = false;

    // Emitted after the fields are cleared, so a slot reacting to the level finds no dictation
    // left. The voice test text is kept; it is cleared when the next test starts or by
    // clearVoiceTestResult().
    publishAudioLevel(std::nullopt);
    resetAudioLevelSmoother();
}

void AppCoordinator::releaseCompletedSession()
{
    // Copied before the fields are forgotten, as the discard below still needs it. Unlike
    // cancelActiveSession(), nothing here waits, and the fallback reason stays published so it can
    // be shown with the finished result.
    const auto target = m_target;
    // The time limit may still be counting after an early stop; left running, it would outlast its
    // dictation.
    m_maximumDurationTask.cancel();
    m_maximumDurationTask = {};
    // The pump has finished (finalisation waited for it); the capture and the client have
    // ended their work.
    m_pumpTask = {};
    forgetSessionFields();

    if (target)
        m_dependencies.targetHandler->discard(*target);
}

} // namespace vantro
