#pragma once

#include "Streaming/RealtimeClientControl.h"
#include "Streaming/RealtimeServerControl.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace vantro {

// The connection of one cloud dictation as the streaming client drives it. It knows
// nothing of message order. Main thread only; one receive may wait while sends run.
class RealtimeDictationTransport {
public:
    virtual ~RealtimeDictationTransport() = default;

    // Opens the connection with the bearer token. Returns without waiting for the
    // handshake, whose failure surfaces on the first send or receive.
    virtual QCoro::Task<> connect(QString accessToken) = 0;
    // Sends one control message as one text message.
    virtual QCoro::Task<> send(RealtimeClientControl control) = 0;
    // Sends one audio frame as one binary message.
    virtual QCoro::Task<> send(QByteArray audio) = 0;
    // The next server message, decoded.
    virtual QCoro::Task<RealtimeServerControl> receive() = 0;
    // Closes the connection, if there is one, with close code 1000. Never throws.
    virtual QCoro::Task<> close() = 0;
};

} // namespace vantro
