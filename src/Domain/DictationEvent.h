/*
 * Declares a value type that joins a kind with at most one payload. Events come only from the
 * static factories, since the constructor is private, and they offer no setters. A reader branches
 * on kind() and then calls the accessor noted for that kind. Some kinds share a payload type, so
 * the payload alone does not identify an event.
 */
#pragma once

#include "Domain/DictationAvailability.h"
#include "Domain/DictationFailure.h"
#include "Domain/DictationMode.h"
#include "Domain/TranscriptSnapshot.h"

#include <QString>
#include <variant>

namespace vantro {

// The reducer's input. Eight cases carry a value, fifteen carry nothing.
class DictationEvent {
public:
    // The note beside a kind names its payload type. A new kind with a value needs a factory, an
    // entry in carriesPayload() and a name in debugName().
    enum class Kind {
        availabilityLost, // DictationAvailability
        start, // DictationMode
        partialTranscript, // TranscriptSnapshot
        finalTranscript, // text
        finalPrepared, // text
        finalPreparedWithFallback, // text
        sessionFailed, // DictationFailure
        becameUnavailable, // DictationAvailability
        becameAvailable,
        targetCaptured,
        targetUnavailable,
        targetBlocked,
        sessionStarted,
        stopRequested,
        maximumDurationReached,
        organizingStarted,
        insertionSucceeded,
        insertionFailed,
        insertionRetried,
        cancelRequested,
        fallbackDismissed,
        authenticationLost,
        terminationRequested,
    };

    static DictationEvent availabilityLost(DictationAvailability availability);
    static DictationEvent start(DictationMode mode);
    static DictationEvent partialTranscript(TranscriptSnapshot snapshot);
    static DictationEvent finalTranscript(QString text);
    static DictationEvent finalPrepared(QString text);
    static DictationEvent finalPreparedWithFallback(QString text);
    static DictationEvent sessionFailed(DictationFailure failure);
    static DictationEvent becameUnavailable(DictationAvailability availability);
    // Every case without a payload.
    static DictationEvent plain(Kind kind);

    Kind kind() const { return m_kind; }

    // An accessor called on an event that holds another type throws std::bad_variant_access.
    DictationAvailability availability() const; // availabilityLost, becameUnavailable
    DictationMode mode() const; // start
    const TranscriptSnapshot& snapshot() const; // partialTranscript
    const QString& text() const; // finalTranscript, finalPrepared, finalPreparedWithFallback
    DictationFailure failure() const; // sessionFailed

private:
    using Payload = std::variant<std::monostate, DictationAvailability, DictationMode, TranscriptSnapshot, QString,
        DictationFailure>;
    DictationEvent(Kind kind, Payload payload);

    Kind m_kind;
    // Each alternative is a distinct type, which std::get by type requires; a second QString
    // alternative would not compile. std::monostate stands for no value.
    Payload m_payload;
};

const char* debugName(DictationEvent::Kind kind);

} // namespace vantro
