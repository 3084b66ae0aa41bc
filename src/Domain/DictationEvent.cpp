/*
 * Builds dictation events and reads their values back. A named factory pairs its kind with the
 * matching payload type, and plain() covers the kinds that carry nothing. The accessors look only
 * at the type held in the variant, so callers check kind() first and then call the accessor that
 * belongs to it.
 */
#include "Domain/DictationEvent.h"

#include <cassert>

namespace vantro {

namespace {

// Lists the kinds by name rather than by position, so the enum may be reordered freely. A new kind
// that carries a value must be added here, or the default lets plain() accept it.
bool carriesPayload(DictationEvent::Kind kind)
{
    using Kind = DictationEvent::Kind;
    switch (kind) {
    case Kind::availabilityLost:
    case Kind::start:
    case Kind::partialTranscript:
    case Kind::finalTranscript:
    case Kind::finalPrepared:
    case Kind::finalPreparedWithFallback:
    case Kind::sessionFailed:
    case Kind::becameUnavailable:
        return true;
    default:
        return false;
    }
}

} // namespace

// Does not check that kind and payload agree; being private, it leaves that pairing to the
// factories.
DictationEvent::DictationEvent(Kind kind, Payload payload)
    : m_kind(kind)
    , m_payload(std::move(payload))
{
}

DictationEvent DictationEvent::availabilityLost(DictationAvailability availability)
{
    return { Kind::availabilityLost, availability };
}

DictationEvent DictationEvent::start(DictationMode mode)
{
    return { Kind::start, mode };
}

// The snapshot is taken by value and moved on, so a caller that passes a temporary pays for no
// deep copy.
DictationEvent DictationEvent::partialTranscript(TranscriptSnapshot snapshot)
{
    return { Kind::partialTranscript, std::move(snapshot) };
}

// This and the two finalPrepared factories store the same payload type, so only the kind tells
// their events apart.
DictationEvent DictationEvent::finalTranscript(QString text)
{
    return { Kind::finalTranscript, std::move(text) };
}

DictationEvent DictationEvent::finalPrepared(QString text)
{
    return { Kind::finalPrepared, std::move(text) };
}

DictationEvent DictationEvent::finalPreparedWithFallback(QString text)
{
    return { Kind::finalPreparedWithFallback, std::move(text) };
}

DictationEvent DictationEvent::sessionFailed(DictationFailure failure)
{
    return { Kind::sessionFailed, failure };
}

DictationEvent DictationEvent::becameUnavailable(DictationAvailability availability)
{
    return { Kind::becameUnavailable, availability };
}

// The assertion is gone in builds with NDEBUG, so passing a payload-free kind is the caller's
// duty. A start event built here would hold no mode, and mode() would then throw.
DictationEvent DictationEvent::plain(Kind kind)
{
    assert(!carriesPayload(kind));
    return { kind, std::monostate {} };
}

// Throws std::bad_variant_access when the event holds another type, as the other accessors do.
DictationAvailability DictationEvent::availability() const
{
    return std::get<DictationAvailability>(m_payload);
}

DictationMode DictationEvent::mode() const
{
    return std::get<DictationMode>(m_payload);
}

// The reference points into this event and must not outlive it; text() has the same rule.
const TranscriptSnapshot& DictationEvent::snapshot() const
{
    return std::get<TranscriptSnapshot>(m_payload);
}

const QString& DictationEvent::text() const
{
    return std::get<QString>(m_payload);
}

DictationFailure DictationEvent::failure() const
{
    return std::get<DictationFailure>(m_payload);
}

const char* debugName(DictationEvent::Kind kind)
{
    using Kind = DictationEvent::Kind;
    switch (kind) {
    case Kind::availabilityLost:
        return "availabilityLost";
    case Kind::start:
        return "start";
    case Kind::partialTranscript:
        return "partialTranscript";
    case Kind::finalTranscript:
        return "finalTranscript";
    case Kind::finalPrepared:
        return "finalPrepared";
    case Kind::finalPreparedWithFallback:
        return "finalPreparedWithFallback";
    case Kind::sessionFailed:
        return "sessionFailed";
    case Kind::becameUnavailable:
        return "becameUnavailable";
    case Kind::becameAvailable:
        return "becameAvailable";
    case Kind::targetCaptured:
        return "targetCaptured";
    case Kind::targetUnavailable:
        return "targetUnavailable";
    case Kind::targetBlocked:
        return "targetBlocked";
    case Kind::sessionStarted:
        return "sessionStarted";
    case Kind::stopRequested:
        return "stopRequested";
    case Kind::maximumDurationReached:
        return "maximumDurationReached";
    case Kind::organizingStarted:
        return "organizingStarted";
    case Kind::insertionSucceeded:
        return "insertionSucceeded";
    case Kind::insertionFailed:
        return "insertionFailed";
    case Kind::insertionRetried:
        return "insertionRetried";
    case Kind::cancelRequested:
        return "cancelRequested";
    case Kind::fallbackDismissed:
        return "fallbackDismissed";
    case Kind::authenticationLost:
        return "authenticationLost";
    case Kind::terminationRequested:
        return "terminationRequested";
    }
    // No default above, so compilers can point out a kind that has no name yet.
    return "?";
}

} // namespace vantro
