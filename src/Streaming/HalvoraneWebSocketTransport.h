#pragma once

#include "Domain/AudioFramePolicy.h"
#include "Streaming/RealtimeDictationTransport.h"
#include "Streaming/RealtimeWebSocketConnection.h"
#include "Support/TransportSecurityPolicy.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>

namespace vantro {

// The WebSocket connection of one cloud dictation: builds the authorised request for the
// realtime endpoint, opens the connection, sends control messages as text and audio as
// binary messages, receives and decodes server messages, and closes the connection. A new
// transport serves each dictation; it connects once.
//
// The opening handshake has a limit of its own (handshakeTimeout); a handshake that passes
// it fails the first send or receive with RealtimeConnectionError::handshakeFailed.
//
// Errors: RealtimeDictationError for what the transport itself refuses (see each
// operation), RealtimeProtocolError for a server message that breaks the protocol, the
// codec's JsonEncodingError, and RealtimeConnectionError for the connection itself.
class HalvoraneWebSocketTransport : public RealtimeDictationTransport {
public:
    // Path of the realtime endpoint; the base address's own path is never used.
    static constexpr const char* endpointPath = "/v2/realtime-dictations";
    // The request's time-out: a limit on the whole session, never on its opening.
    static constexpr int requestTimeoutSeconds = 305;
    // Longest wait for the opening handshake (TCP, TLS and the HTTP upgrade): a server that
    // takes the connection and never answers the upgrade fails the dictation's start within
    // this, well before the session limit. A healthy service answers within a second.
    static constexpr std::chrono::seconds handshakeTimeout { 10 };
    // Largest message accepted from the server, in bytes.
    static constexpr qint64 maximumIncomingMessageBytes = 65536;
    // Most bytes one audio message may carry.
    static constexpr qsizetype maximumAudioFrameBytes = AudioFramePolicy::maximumFrameBytes;

    // `tls` supplies the trusted certificate authorities (the system's by default); peer
    // verification is always on. `security` decides which schemes the base address may
    // have; `keepAlive` how often an open connection is pinged and how long a pong may take;
    // `openingLimit` how long the opening handshake may take.
    explicit HalvoraneWebSocketTransport(QUrl baseURL,
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration(),
        TransportSecurityPolicy security = TransportSecurityPolicy::encryptedOnly(),
        WebSocketKeepAlive keepAlive = {}, std::chrono::milliseconds openingLimit = handshakeTimeout);
    // An open connection is closed (code 1000).
    ~HalvoraneWebSocketTransport() override;

    HalvoraneWebSocketTransport(const HalvoraneWebSocketTransport&) = delete;
    HalvoraneWebSocketTransport& operator=(const HalvoraneWebSocketTransport&) = delete;

    // The request for the realtime endpoint: the base address's scheme (lower-cased; one
    // `security` permits, so "wss" in the product), host and port with the endpoint path, no cached data, a
    // 305 s time-out and "Authorization: Bearer <token>". Throws RealtimeDictationError (serviceUnavailable)
    // for a base address without scheme or host, with credentials or another scheme, and
    // for a token that is not an RFC 6750 b64token (empty, white space, line breaks ...).
    static QNetworkRequest makeRequest(const QUrl& baseURL, const QString& accessToken,
        const TransportSecurityPolicy& security = TransportSecurityPolicy::encryptedOnly());

    // invalidState when already connected; the request's errors propagate.
    QCoro::Task<> connect(QString accessToken) override;
    // invalidState when not connected; the encoder's error propagates. Waits for the
    // handshake if it is still under way.
    QCoro::Task<> send(RealtimeClientControl control) override;
    // invalidState when not connected; invalidAudioFrame for an empty, odd or oversized
    // frame, before anything reaches the connection.
    QCoro::Task<> send(QByteArray audio) override;
    // invalidState when not connected; protocolViolation for a binary message; the
    // codec's RealtimeProtocolError for a text message it refuses.
    QCoro::Task<RealtimeServerControl> receive() override;
    QCoro::Task<> close() override;

    bool isConnected() const { return !m_connection.isNull(); }

private:
    QUrl m_baseURL;
    QSslConfiguration m_tlsConfiguration;
    TransportSecurityPolicy m_security;
    WebSocketKeepAlive m_keepAlive;
    std::chrono::milliseconds m_openingLimit;
    // The connection of this dictation once connect() was called; it deletes itself after
    // close(), which this pointer then notices.
    QPointer<RealtimeWebSocketConnection> m_connection;
};

} // namespace vantro
