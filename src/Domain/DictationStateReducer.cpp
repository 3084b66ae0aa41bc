/*
 * Decides what a dictation does next from its current state and one event. Active states first try
 * the rules they share, such as losing availability, and then the rules of their own case; the
 * other states have a separate table. An empty optional from a table means that the event does not
 * apply there, and reduce() then hands back the old state with no effects. Nothing is performed
 * here: the work is returned as effects for the caller to carry out.
 */
#include "Domain/DictationStateReducer.h"

#include "Support/Unicode.h"

namespace vantro {

namespace {

using StateKind = DictationState::Kind;
using EventKind = DictationEvent::Kind;

// A new state left out of this list would be sent to reduceResting(), and its events would go
// unhandled there.
bool isActive(StateKind kind)
{
    switch (kind) {
    case StateKind::starting:
    case StateKind::listening:
    case StateKind::finalizing:
    case StateKind::organizing:
    case StateKind::inserting:
    case StateKind::resultFallback:
        return true;
    default:
        return false;
    }
}

// The part of an active dictation that cancelRequested and sessionFailed can end. Once the text is
// being inserted or held as a fallback, both events go unhandled, so a late session failure cannot
// discard the text.
bool isRunning(StateKind kind)
{
    switch (kind) {
    case StateKind::starting:
    case StateKind::listening:
    case StateKind::finalizing:
    case StateKind::organizing:
        return true;
    default:
        return false;
    }
}

// idle, failed and completed: the resting states that accept a new dictation.
bool acceptsStart(StateKind kind)
{
    return kind == StateKind::idle || kind == StateKind::failed || kind == StateKind::completed;
}

// The flag is true even when `next` equals the current state, so a caller has to read the flag and
// the effects rather than compare states.
DictationTransition handled(DictationState next, std::vector<DictationEffect> effects = {})
{
    return { std::move(next), std::move(effects), true };
}

// Exits shared by the active states, each with cancelSession as its one effect. An empty result
// passes the event on to reduceSpecific().
std::optional<DictationTransition> reduceActive(const DictationState& state, const DictationEvent& event)
{
    const auto cancel = std::vector { DictationEffect::cancelSession() };
    switch (event.kind()) {
    case EventKind::availabilityLost:
    case EventKind::becameUnavailable:
        return handled(DictationState::unavailable(event.availability()), cancel);
    case EventKind::authenticationLost:
        return handled(DictationState::unavailable(DictationAvailability::authenticationRequired), cancel);
    case EventKind::terminationRequested:
        return handled(DictationState::idle(), cancel);
    default:
        break;
    }
    if (isRunning(state.kind())) {
        if (event.kind() == EventKind::sessionFailed)
            return handled(DictationState::failed(event.failure()), cancel);
        if (event.kind() == EventKind::cancelRequested)
            return handled(DictationState::idle(), cancel);
    }
    return std::nullopt;
}

std::optional<DictationTransition> reduceResting(const DictationState& state, const DictationEvent& event)
{
    const StateKind kind = state.kind();
    if (acceptsStart(kind)) {
        switch (event.kind()) {
        case EventKind::start:
            return handled(DictationState::starting(), { DictationEffect::captureTarget() });
        case EventKind::availabilityLost:
        case EventKind::becameUnavailable:
            return handled(DictationState::unavailable(event.availability()));
        case EventKind::authenticationLost:
            return handled(DictationState::unavailable(DictationAvailability::authenticationRequired));
        case EventKind::fallbackDismissed:
            // From failed or completed a dismissal clears the outcome; an idle state has nothing
            // to clear, so the event goes unhandled.
            if (kind != StateKind::idle)
                return handled(DictationState::idle());
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }
    if (kind == StateKind::unavailable) {
        // A further becameUnavailable replaces the reason held so far. A start goes unhandled
        // until becameAvailable has led back to idle.
        switch (event.kind()) {
        case EventKind::becameUnavailable:
            return handled(DictationState::unavailable(event.availability()));
        case EventKind::becameAvailable:
            return handled(DictationState::idle());
        case EventKind::authenticationLost:
            return handled(DictationState::unavailable(DictationAvailability::authenticationRequired));
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<DictationTransition> reduceSpecific(const DictationState& state, const DictationEvent& event)
{
    const EventKind ev = event.kind();
    switch (state.kind()) {
    case StateKind::starting:
        // The state stays starting through two steps: start asked for captureTarget, and the
        // answer to it asks for startSession here. Having no target does not stop the dictation.
        if (ev == EventKind::targetCaptured || ev == EventKind::targetUnavailable)
            return handled(DictationState::starting(), { DictationEffect::startSession() });
        // A blocked target is reported instead of a captured one, before startSession is asked
        // for, so the effect is releaseSession and not cancelSession.
        if (ev == EventKind::targetBlocked)
            return handled(DictationState::failed(DictationFailure::targetUnavailable),
                { DictationEffect::releaseSession() });
        if (ev == EventKind::sessionStarted)
            return handled(DictationState::listening(TranscriptSnapshot {}));
        return std::nullopt;
    case StateKind::listening:
        // Each partial snapshot replaces the one before it; nothing is merged here.
        if (ev == EventKind::partialTranscript)
            return handled(DictationState::listening(event.snapshot()));
        // Both ways of stopping carry the last snapshot over, so the partial text stays readable
        // while finalizing.
        if (ev == EventKind::stopRequested || ev == EventKind::maximumDurationReached)
            return handled(DictationState::finalizing(state.snapshot()), { DictationEffect::stopAndFinalize() });
        return std::nullopt;
    case StateKind::finalizing:
        // The state does not change, yet the event counts as handled and asks for prepareFinal. A
        // transcript of two spaces fails the trim test, matches no rule below and goes unhandled.
        if (ev == EventKind::finalTranscript && Unicode::isNonEmptyAfterTrimming(event.text()))
            return handled(state, { DictationEffect::prepareFinal(event.text()) });
        if (ev == EventKind::finalPrepared || ev == EventKind::finalPreparedWithFallback)
            return handled(DictationState::inserting(event.text()), { DictationEffect::insert(event.text()) });
        if (ev == EventKind::organizingStarted)
            return handled(DictationState::organizing());
        return std::nullopt;
    case StateKind::organizing:
        // organizingStarted may come before the final transcript, so this state accepts the
        // transcript as well.
        if (ev == EventKind::finalTranscript && Unicode::isNonEmptyAfterTrimming(event.text()))
            return handled(state, { DictationEffect::prepareFinal(event.text()) });
        if ((ev == EventKind::finalPrepared || ev == EventKind::finalPreparedWithFallback)
            && Unicode::isNonEmptyAfterTrimming(event.text()))
            return handled(DictationState::inserting(event.text()), { DictationEffect::insert(event.text()) });
        return std::nullopt;
    case StateKind::inserting:
        if (ev == EventKind::insertionSucceeded)
            return handled(DictationState::completed(), { DictationEffect::releaseSession() });
        // The text moves to the fallback without an effect; releaseSession waits until a retry
        // succeeds or the fallback is dismissed.
        if (ev == EventKind::insertionFailed)
            return handled(DictationState::resultFallback(state.text()));
        return std::nullopt;
    case StateKind::resultFallback:
        // A retry returns to inserting with the same text, so failure and retry can alternate
        // without losing it.
        if (ev == EventKind::insertionRetried)
            return handled(DictationState::inserting(state.text()), { DictationEffect::insert(state.text()) });
        if (ev == EventKind::fallbackDismissed)
            return handled(DictationState::idle(), { DictationEffect::releaseSession() });
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

DictationTransition DictationStateReducer::reduce(const DictationState& state, const DictationEvent& event)
{
    std::optional<DictationTransition> result;
    if (isActive(state.kind())) {
        result = reduceActive(state, event);
        // No event kind has a rule in both tables, so neither one hides a rule of the other; keep
        // that in mind when adding one.
        if (!result)
            result = reduceSpecific(state, event);
    } else {
        result = reduceResting(state, event);
    }
    if (result)
        return std::move(*result);
    return { state, {}, false };
}

} // namespace vantro
