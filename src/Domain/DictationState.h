#pragma once

#include "Domain/DictationAvailability.h"
#include "Domain/DictationFailure.h"
#include "Domain/TranscriptSnapshot.h"

#include <QString>
#include <variant>

namespace vantro {

// The state of the dictation engine: a case and, for five cases, a payload. Two states
// are equal when the case and the payload are equal.
class DictationState {
public:
    enum class Kind {
        unavailable, // payload: DictationAvailability
        listening, // payload: TranscriptSnapshot
        finalizing, // payload: TranscriptSnapshot
        inserting, // payload: text
        resultFallback, // payload: text
        failed, // payload: DictationFailure
        idle,
        starting,
        organizing,
        completed,
    };

    DictationState() = default; // idle

    static DictationState unavailable(DictationAvailability availability);
    static DictationState listening(TranscriptSnapshot snapshot);
    static DictationState finalizing(TranscriptSnapshot snapshot);
    static DictationState inserting(QString text);
    static DictationState resultFallback(QString text);
    static DictationState failed(DictationFailure failure);
    static DictationState idle();
    static DictationState starting();
    static DictationState organizing();
    static DictationState completed();

    Kind kind() const { return m_kind; }

    // The payload of the case; each accessor may only be called for its own cases.
    DictationAvailability availability() const; // unavailable
    const TranscriptSnapshot& snapshot() const; // listening, finalizing
    const QString& text() const; // inserting, resultFallback
    DictationFailure failure() const; // failed

    friend bool operator==(const DictationState&, const DictationState&) = default;

private:
    using Payload = std::variant<std::monostate, DictationAvailability, TranscriptSnapshot, QString, DictationFailure>;
    DictationState(Kind kind, Payload payload);

    Kind m_kind = Kind::idle;
    Payload m_payload;
};

const char* debugName(DictationState::Kind kind);

} // namespace vantro
