/*
 * Runs dictation as an event loop: commands become events, the reducer answers each with a new
 * state and a list of effects, and send publishes the state and then performs the effects in
 * order. Effects report back by sending events of their own. The current session, held in
 * m_session, carries the capture, the client and the target, and at most one exists at a time.
 * Since effects suspend, code resuming from an await must check that the engine, the session and
 * the state are still the ones it left.
 */
#include "Dictation/AppCoordinator.h"

#include "Dictation/DictationPress.h"
#include "Dictation/DictationSessionEnding.h"
#include "Domain/DictationStateReducer.h"
#include "Support/LoopTurn.h"

namespace vantro {

using EventKind = DictationEvent::Kind;
using StateKind = DictationState::Kind;

// The recording and finishing parts are built from the member m_dependencies because the parameter
// has been moved from by then. Members are initialised in declaration order, so m_dependencies
// must be declared before both.
AppCoordinator::AppCoordinator(AppDependencies dependencies, DictationState initialState, DictationMode mode,
    std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder,
    QuotaExhaustionHandler quotaExhaustionHandler,
    AuthenticationInvalidationHandler authenticationInvalidationHandler, QObject* parent)
    : QObject(parent)
    , m_state(std::move(initialState))
    , m_mode(mode)
    , m_dependencies(std::move(dependencies))
    , m_failureReporting(std::move(diagnosticRecorder), std::move(quotaExhaustionHandler),
          std::move(authenticationInvalidationHandler))
    , m_recording(m_dependencies, DictationEngineReference(this, this))
    , m_finishing(m_dependencies)
{
}

AppCoordinator::~AppCoordinator()
{
    // The session stops its tasks and abandons its capture and client; every suspended
    // operation of the engine finds it gone when it resumes and returns.
    m_session.reset();
    m_cancellation.cancel();
}

// --- published values ------------------------------------------------------------------

void AppCoordinator::publishState(DictationState state)
{
    // The value is stored before the signal goes out, so a slot that reads the state sees the new
    // one. The other publish methods keep the same order.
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
    // Without this reset, the next recording's first levels would be smoothed from wherever the
    // last one ended.
    m_audioLevelSmoother.currentLevel = VantroAudioLevelSmoother::restingLevel;
}

// --- the event loop --------------------------------------------------------------------

QCoro::Task<bool> AppCoordinator::send(DictationEvent event)
{
    // These four events advance the generation before the reducer is asked, so they count even
    // when the current state does not handle them. A start, by contrast, counts only once it is
    // accepted.
    const EventKind kind = event.kind();
    if (kind == EventKind::becameUnavailable || kind == EventKind::cancelRequested
        || kind == EventKind::authenticationLost || kind == EventKind::terminationRequested)
        ++m_lifecycleGeneration;

    DictationTransition transition = DictationStateReducer::reduce(m_state, event);
    // An unhandled event changes no state, emits no signal and runs no effect.
    if (!transition.handled)
        co_return false;
    if (kind == EventKind::start)
        ++m_lifecycleGeneration;
    // Published before the effects run, because the events they send are reduced against m_state
    // and must meet the new state.
    publishState(std::move(transition.state));

    // Each effect runs to its end before the next; effects send further events themselves,
    // so this nests. The engine may be destroyed while an effect is suspended.
    const QPointer<AppCoordinator> self(this);
    // The transition lives in the coroutine's frame, so the list stays valid even if the engine is
    // destroyed during an effect.
    for (const DictationEffect& effect : transition.effects) {
        if (!self)
            co_return false;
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
    // True means that the event was handled, not that the engine still exists: it may have gone
    // during the last effect. Callers that touch members afterwards need their own check.
    co_return true;
}

// --- commands ----------------------------------------------------------------------------

QCoro::Task<> AppCoordinator::start(SessionDestination destination)
{
    // A press during a cancellation does not start a new dictation.
    if (m_cancellation.inFlight())
        co_return;
    publishFallbackReason(std::nullopt);
    publishAudioLevel(std::nullopt);
    resetAudioLevelSmoother();
    // Set before the event is sent, because the captureTarget effect runs inside send and creates
    // the session with this destination.
    m_nextDestination = destination;
    co_await send(DictationEvent::start(m_mode));
}

QCoro::Task<> AppCoordinator::toggle()
{
    co_await press(DictationPress::Source::shortcut);
}

QCoro::Task<> AppCoordinator::toggleVoiceTest()
{
    co_await press(DictationPress::Source::voiceTest);
}

QCoro::Task<> AppCoordinator::press(DictationPress::Source source)
{
    // Tells a running voice test from an ordinary dictation, which the state kind alone does not
    // show. Without a session it is false.
    const bool listeningToVoiceTest = m_session && m_session->destination() == SessionDestination::voiceTest;
    switch (DictationPress::answer(source, m_state.kind(), listeningToVoiceTest)) {
    case DictationPress::Answer::stop:
        co_await send(DictationEvent::plain(EventKind::stopRequested));
        break;
    case DictationPress::Answer::start:
        if (source == DictationPress::Source::voiceTest) {
            // The old result is cleared before the new test starts, so it cannot be taken for the
            // new one's.
            publishVoiceTestResultText(std::nullopt);
            co_await start(SessionDestination::voiceTest);
        } else {
            co_await start(SessionDestination::insertion);
        }
        break;
    case DictationPress::Answer::ignore:
        break;
    }
}

// Takes a guarded pointer instead of using this, so it can begin after the engine has gone; it
// then returns false without sending anything.
QCoro::Task<bool> AppCoordinator::runCancellation(QPointer<AppCoordinator> self)
{
    if (!self)
        co_return false;
    co_return co_await self->send(DictationEvent::plain(EventKind::cancelRequested));
}

QCoro::Task<bool> AppCoordinator::cancel()
{
    QCoro::Task<bool> cancelling
        = m_cancellation.run([self = QPointer(this)] { return runCancellation(self); });
    co_return co_await std::move(cancelling);
}

// Captures a fresh target for the held text and sends insertionRetried. The result is true only if
// the state is completed once that event and its effects have finished; a failed capture leaves
// the state as it is.
QCoro::Task<bool> AppCoordinator::retryInsertion()
{
    if (m_state.kind() != StateKind::resultFallback)
        co_return false;
    // The held text belongs to a session; an engine constructed in this state gets one.
    if (!m_session)
        m_session = std::make_unique<DictationSession>(QUuid::createUuid(), SessionDestination::insertion);
    // Emptying the slot releases the old target and also marks this retry as pending. If two
    // retries overlap and the second stores its target first, the first resumes, finds the slot
    // filled, discards its own capture and returns false.
    if (const auto previous = std::exchange(m_session->target, std::nullopt))
        m_dependencies.targetHandler->discard(*previous);
    const QPointer<AppCoordinator> self(this);
    const QUuid session = m_session->identifier();
    // A shared copy is held so that a target arriving after the engine has gone can still be
    // discarded.
    const std::shared_ptr<DictationTargetHandling> targetHandler = m_dependencies.targetHandler;
    const DictationTargetCaptureOutcome outcome = co_await targetHandler->capture();
    // The result window may have been dismissed, or another retry begun, meanwhile.
    const bool stillHeld = self && m_session && m_session->identifier() == session
        && m_state.kind() == StateKind::resultFallback && !m_session->target;
    if (!stillHeld || outcome.kind() != DictationTargetCaptureOutcome::Kind::captured) {
        if (outcome.target())
            targetHandler->discard(*outcome.target());
        co_return false;
    }
    m_session->target = outcome.target();
    co_await send(DictationEvent::plain(EventKind::insertionRetried));
    // The pointer is tested first because the engine may have been destroyed during the send;
    // m_state must not be read then.
    co_return self&& m_state.kind() == StateKind::completed;
}

// A mode change in a state that does not allow it is ignored without a signal. An accepted one
// applies from the next start, which passes m_mode along.
void AppCoordinator::setMode(DictationMode mode)
{
    if (!DictationPress::allowsModeChange(m_state.kind()))
        return;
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
// Reports which parts the session holds as plain flags, so tests get no access to the parts
// themselves. Without a session the identifier is empty and the session flags are false.
AppCoordinator::SessionFields AppCoordinator::sessionFieldsForTesting() const
{
    if (!m_session)
        return { std::nullopt, false, false, false, false, false, m_cancellation.inFlight(),
            m_lifecycleGeneration };
    const DictationSession& session = *m_session;
    return { session.identifier(), session.capture != nullptr, session.client != nullptr,
        session.target.has_value(), session.pumpTask.isValid(), session.maximumDurationTask.isValid(),
        m_cancellation.inFlight(), m_lifecycleGeneration };
}
#endif

// --- target capture ----------------------------------------------------------------------

QCoro::Task<> AppCoordinator::captureTarget()
{
    if (m_session)
        co_return;
    m_session = std::make_unique<DictationSession>(QUuid::createUuid(), m_nextDestination);
    // A voice test inserts into no other window, so the step is reported as done at once and the
    // session's target stays empty.
    if (m_session->destination() == SessionDestination::voiceTest) {
        co_await send(DictationEvent::plain(EventKind::targetCaptured));
        co_return;
    }
    // The loop turns once before, so whoever follows the engine sees this press start (the HUD
    // shows it at once, and a refusal after it is a new one) before the capture is asked for.
    const QUuid session = m_session->identifier();
    const QPointer<AppCoordinator> self(this);
    co_await nextLoopTurn();
    if (!self || !m_session || m_session->identifier() != session || m_state.kind() != StateKind::starting)
        co_return;
    // The capture asks the target's application off the main thread; meanwhile the press may be
    // cancelled or the engine go.
    const std::shared_ptr<DictationTargetHandling> targetHandler = m_dependencies.targetHandler;
    const DictationTargetCaptureOutcome outcome = co_await targetHandler->capture();
    // The same check is needed after each suspension. Here a target may already have been captured
    // for a press that is over; no session will take it, so it is discarded on the spot.
    if (!self || !m_session || m_session->identifier() != session || m_state.kind() != StateKind::starting) {
        if (outcome.target())
            targetHandler->discard(*outcome.target());
        co_return;
    }
    switch (outcome.kind()) {
    case DictationTargetCaptureOutcome::Kind::captured:
        // Stored before the event is sent, since the effects that follow run inside send and may
        // need the target.
        m_session->target = outcome.target();
        co_await send(DictationEvent::plain(EventKind::targetCaptured));
        break;
    case DictationTargetCaptureOutcome::Kind::unavailable:
        co_await send(DictationEvent::plain(EventKind::targetUnavailable));
        break;
    case DictationTargetCaptureOutcome::Kind::blocked:
        co_await send(DictationEvent::plain(EventKind::targetBlocked));
        break;
    }
}

// --- cancellation and release ------------------------------------------------------------

QCoro::Task<> AppCoordinator::cancelActiveSession()
{
    // Taken out now: the engine may be gone after the first await.
    DictationSessionEnding::Leftovers leftovers = DictationSessionEnding::takeForCancel(m_session.get());
    const std::shared_ptr<DictationTargetHandling> targetHandler = m_dependencies.targetHandler;
    // The session ends before the await, so the engine already shows no session or audio level
    // while the leftovers are still being shut down. No member is touched after that await.
    endSession();
    publishFallbackReason(std::nullopt);
    co_await DictationSessionEnding::cancel(std::move(leftovers), targetHandler);
}

// Whatever must outlive the session has to be taken out first, because the reset destroys
// everything it still holds. Both callers do so.
void AppCoordinator::endSession()
{
    m_session.reset();
    publishAudioLevel(std::nullopt);
    resetAudioLevelSmoother();
}

void AppCoordinator::releaseCompletedSession()
{
    // The target is taken out before the session is destroyed and discarded afterwards. Unlike a
    // cancellation, this path never suspends.
    const std::optional<DictationTarget> target = DictationSessionEnding::releaseCompleted(m_session.get());
    endSession();
    if (target)
        m_dependencies.targetHandler->discard(*target);
}

} // namespace vantro
