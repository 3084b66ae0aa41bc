#pragma once

#include "Streaming/RealtimeClientControl.h"
#include "Streaming/RealtimeServerControl.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vantro {

// The wire form of the realtime dictation protocol: client control messages out, server
// control messages in, each one JSON object in one WebSocket text message. Pure: no
// state, no input or output.
class RealtimeProtocolCodec {
public:
    // Largest server message accepted, in bytes.
    static constexpr qsizetype maximumServerMessageBytes = 65536;
    // Most Unicode scalars a transcript text may hold.
    static constexpr qsizetype maximumTranscriptScalars = 20000;

    // Compact JSON with every object's keys sorted and "/" written as "\/". Throws
    // JsonEncodingError (promptDoesNotMatchMode) for a start message whose prompt does not
    // match its mode: a prompt exactly when smart. That is its only failure for every prompt
    // the program can hold: a prompt comes only from BuiltInTextOptimizationPrompt::load,
    // which takes its text from valid UTF-8 (no lone surrogate) and refuses any control
    // character but line feed (U+0000 included), the two things the JSON writer refuses.
    static QByteArray encode(const RealtimeClientControl& control);

    // Reads one server message strictly (size, exact key set per type, closed value sets,
    // transcript text rules). Throws RealtimeProtocolError for anything else.
    static RealtimeServerControl decodeServer(QByteArrayView message);

    RealtimeProtocolCodec() = delete;
};

} // namespace vantro
