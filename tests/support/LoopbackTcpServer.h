#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace vantro {

// A TCP listener on 127.0.0.1 at a port the OS picks, optionally speaking TLS: each
// accepted descriptor is wrapped in a QSslSocket that starts server-side encryption, and
// is handed on only once the handshake succeeded. Failed handshakes are counted. When the
// process runs out of descriptors, accepting pauses and resumes a moment later (instead of
// never again).
class LoopbackTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LoopbackTcpServer(QObject* parent = nullptr);

    // Starts listening; with a configuration every connection must complete a TLS handshake.
    // `preferredPort` is taken when it is free (a service started again keeps its address),
    // else, like 0, a port the OS picks.
    bool listenOnLoopback(std::optional<QSslConfiguration> tls = std::nullopt, quint16 preferredPort = 0);
    bool isSecure() const { return m_tls.has_value(); }
    // A TLS handshake not finished this long after the connection was accepted fails (the
    // connection is closed and counted as a failed handshake); zero, the default: no bound.
    void setHandshakeTimeout(std::chrono::milliseconds timeout) { m_handshakeTimeout = timeout; }

    // Connections handed on through connectionReady().
    int readyConnectionCount() const { return m_readyConnections; }
    int failedHandshakeCount() const { return m_failedHandshakes; }

Q_SIGNALS:
    // A plain connection, or an encrypted one. The receiver takes ownership of the socket.
    void connectionReady(QTcpSocket* socket);
    void handshakeFailed(const QString& reason);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_handshakeTimeout { 0 };
    int m_readyConnections = 0;
    int m_failedHandshakes = 0;
    bool m_acceptFailing = false;
};

} // namespace vantro
