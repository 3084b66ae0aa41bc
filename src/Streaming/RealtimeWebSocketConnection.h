#pragma once

#include "Streaming/RealtimeConnectionError.h"
#include "Streaming/WebSocketKeepAlive.h"
#include "Support/AsyncChannel.h"

#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QWebSocket;

namespace vantro {

// One client WebSocket for the realtime transport: TLS with peer verification always on,
// incoming frames and messages capped while they arrive, whole messages queued in order
// for one reader, a ping at a fixed interval whose pong must come within a deadline (a
// peer that falls silent ends the connection as lost instead of leaving every wait open),
// and an ending that every waiter sees. Main thread only.
//
// Once close() has been called the object deletes itself when the socket has gone (the
// closing handshake needs the socket a little longer than its owner needs the connection).
class RealtimeWebSocketConnection : public QObject {
    Q_OBJECT
public:
    enum class Phase { connecting, open, ended };

    // A received message; the payload of a binary message is dropped at once.
    struct Incoming {
        bool isBinary = false;
        QString text;
    };

    // Longest wait for the opening handshake, unless the owner gives another.
    static constexpr std::chrono::seconds defaultHandshakeTimeout { 10 };
    // Messages received and not yet read; a peer that floods past this ends the connection.
    static constexpr std::size_t incomingCapacity = 256;
    // How long a closing handshake may take before the socket is dropped.
    static constexpr std::chrono::seconds closingBound { 5 };

    // Starts opening at once. `maximumIncomingMessageBytes` caps every incoming frame and
    // message; a larger one ends the connection before it is buffered whole (the socket
    // itself closes it then, with code 1009, "message too big", not 1000).
    RealtimeWebSocketConnection(const QNetworkRequest& request, QSslConfiguration tls,
        qint64 maximumIncomingMessageBytes,
        std::chrono::milliseconds handshakeTimeout = defaultHandshakeTimeout,
        WebSocketKeepAlive keepAlive = {});
    ~RealtimeWebSocketConnection() override;

    Phase phase() const { return m_phase; }

    // Returns once the connection is open; throws RealtimeConnectionError when it ended
    // (or ends meanwhile) instead. The connection may be deleted while this waits.
    static QCoro::Task<> waitUntilOpen(QPointer<RealtimeWebSocketConnection> connection);

    // Hand one whole message to the socket. Throw RealtimeConnectionError unless open.
    void sendText(const QString& text);
    void sendBinary(const QByteArray& data);

    // Messages in order of arrival; once the connection has ended, the messages already
    // received are still read, then the reason of the ending is thrown.
    std::shared_ptr<AsyncChannel<Incoming>> incoming() const { return m_incoming; }

    // Ends the connection from this side: close code 1000 on an open connection; one still
    // opening is dropped (there is no WebSocket yet to close). Every wait ends with
    // RealtimeConnectionError::closed. Calling it again does nothing.
    void close();

Q_SIGNALS:
    void phaseChanged();

private:
    void ping();
    void end(RealtimeConnectionError error);
    void deleteWhenGone();
    [[noreturn]] void throwEnded() const;

    QWebSocket* m_socket;
    Phase m_phase = Phase::connecting;
    std::optional<RealtimeConnectionError> m_endingError;
    std::shared_ptr<AsyncChannel<Incoming>> m_incoming;
    QTimer m_handshakeTimer;
    QTimer m_pingTimer;
    QTimer m_pongDeadlineTimer;
    bool m_closeRequested = false;
};

} // namespace vantro
