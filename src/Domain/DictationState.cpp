/*
 * Builds each state through a named factory and reads its payload back through an accessor. The
 * private constructor does not check that the case and the variant's alternative agree, so the
 * factories are what keeps them paired. Cases without data hold std::monostate, which is also what
 * a default-constructed state holds.
 */
#include "Domain/DictationState.h"

namespace vantro {

DictationState::DictationState(Kind kind, Payload payload)
    : m_kind(kind)
    , m_payload(std::move(payload))
{
}

DictationState DictationState::unavailable(DictationAvailability availability)
{
    return { Kind::unavailable, availability };
}

DictationState DictationState::listening(TranscriptSnapshot snapshot)
{
    return { Kind::listening, std::move(snapshot) };
}

DictationState DictationState::finalizing(TranscriptSnapshot snapshot)
{
    return { Kind::finalizing, std::move(snapshot) };
}

DictationState DictationState::inserting(QString text)
{
    return { Kind::inserting, std::move(text) };
}

DictationState DictationState::resultFallback(QString text)
{
    return { Kind::resultFallback, std::move(text) };
}

DictationState DictationState::failed(DictationFailure failure)
{
    return { Kind::failed, failure };
}

DictationState DictationState::idle()
{
    // The default member values give Kind::idle with std::monostate, so this equals a
    // default-constructed state.
    return {};
}

DictationState DictationState::starting()
{
    return { Kind::starting, std::monostate {} };
}

DictationState DictationState::organizing()
{
    return { Kind::organizing, std::monostate {} };
}

DictationState DictationState::completed()
{
    return { Kind::completed, std::monostate {} };
}

// std::get throws std::bad_variant_access when the state holds another alternative, so check
// kind() first; on a listening state this call throws.
DictationAvailability DictationState::availability() const
{
    return std::get<DictationAvailability>(m_payload);
}

// The reference points into this state, so it must not outlive the state or be kept across an
// assignment to it.
const TranscriptSnapshot& DictationState::snapshot() const
{
    return std::get<TranscriptSnapshot>(m_payload);
}

const QString& DictationState::text() const
{
    return std::get<QString>(m_payload);
}

DictationFailure DictationState::failure() const
{
    return std::get<DictationFailure>(m_payload);
}

const char* debugName(DictationState::Kind kind)
{
    using Kind = DictationState::Kind;
    switch (kind) {
    case Kind::unavailable:
        return "unavailable";
    case Kind::listening:
        return "listening";
    case Kind::finalizing:
        return "finalizing";
    case Kind::inserting:
        return "inserting";
    case Kind::resultFallback:
        return "resultFallback";
    case Kind::failed:
        return "failed";
    case Kind::idle:
        return "idle";
    case Kind::starting:
        return "starting";
    case Kind::organizing:
        return "organizing";
    case Kind::completed:
        return "completed";
    }
    // The switch has no default, which lets a compiler warn about an unlisted case; only a value
    // outside the enumerators gets here.
    return "?";
}

} // namespace vantro
