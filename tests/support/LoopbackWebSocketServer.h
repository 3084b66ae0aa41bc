#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"
#include "support/LoopbackServiceLimits.h"
#include "support/LoopbackWebSocketMessage.h"
#include "support/LoopbackWebSocketScript.h"
#include "support/LoopbackWebSocketSession.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <deque>
#include <optional>

class QTcpSocket;
class QWebSocketServer;

namespace vantro {

class LoopbackTcpServer;

// A WebSocket server on 127.0.0.1 (port picked by the OS), plain or TLS, scripted per
// connection. It reads each upgrade request itself, so it records it exactly as sent
// (headers in order, Authorization included), then hands the connection to
// QWebSocketServer for the handshake, or answers it with a scripted HTTP response instead.
//
// Each accepted connection becomes a LoopbackWebSocketSession that plays the next queued
// script, or the default script when none is queued (the default does nothing: the
// session just records what it receives).
class LoopbackWebSocketServer : public QObject {
    Q_OBJECT
public:
    using MessageHandler = LoopbackWebSocketSession::MessageHandler;

    explicit LoopbackWebSocketServer(QObject* parent = nullptr);
    ~LoopbackWebSocketServer() override;

    // Plain ws://, or wss:// with the given server configuration (see TestCertificateAuthority).
    // `preferredPort`: see LoopbackTcpServer::listenOnLoopback.
    bool listen(std::optional<QSslConfiguration> tls = std::nullopt, quint16 preferredPort = 0);
    quint16 port() const;
    // ws(s)://127.0.0.1:<port><pathAndQuery>
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // Before listen(), for a server that runs as a service (see LoopbackServiceLimits): it
    // keeps no upgrade requests or messages (upgradeRequests() and receivedMessages() stay
    // empty, and its sessions keep none either), deletes a session once its connection ended
    // (sessions() holds the open ones), and closes a connection that is slow to finish its TLS
    // handshake or to send its upgrade request.
    void runAsService(const LoopbackServiceLimits& limits);

    void enqueue(LoopbackWebSocketScript script);
    void setDefaultScript(LoopbackWebSocketScript script);
    // Called for every message any session receives, before that session's script goes on.
    void setMessageHandler(MessageHandler handler);
    // Answers the next upgrade request with this response instead of accepting it.
    void rejectNextUpgrade(LoopbackHttpResponse response);
    // Completes the next upgrade by hand, sends these text messages, then falls silent:
    // the connection stays open, whatever arrives is read and dropped, and nothing is ever
    // answered (not even a ping). No session is made for it.
    void silenceNextUpgrade(QList<QByteArray> textMessagesFirst = {});
    // Connections silenced so far, and the bytes they received after the upgrade.
    int silencedConnectionCount() const { return m_silencedConnections; }
    qint64 bytesReceivedWhileSilent() const { return m_bytesReceivedWhileSilent; }

    // Every upgrade request received, accepted or rejected, in order of arrival.
    const QList<LoopbackHttpRequest>& upgradeRequests() const { return m_upgradeRequests; }
    const QList<LoopbackWebSocketSession*>& sessions() const { return m_sessions; }
    // Sessions started so far, including any deleted since.
    int sessionCount() const { return m_sessionsStarted; }
    // Every message received on any session, in order of arrival.
    const QList<LoopbackWebSocketMessage>& receivedMessages() const { return m_receivedMessages; }
    int connectionCount() const;
    int failedHandshakeCount() const;

    // Completes with session number `index` (from 0) once it exists, or with nullptr after
    // `timeout`. The server must outlive the wait.
    QCoro::Task<LoopbackWebSocketSession*> waitForSession(qsizetype index, std::chrono::milliseconds timeout);

Q_SIGNALS:
    void sessionStarted(LoopbackWebSocketSession* session);
    void messageReceived(LoopbackWebSocketSession* session, const LoopbackWebSocketMessage& message);
    void handshakeFailed(const QString& reason);

private:
    void inspectUpgrade(QTcpSocket* socket);
    void silence(QTcpSocket* socket, const LoopbackHttpRequest& request, const QList<QByteArray>& messages);
    void acceptPendingSessions();

    LoopbackTcpServer* m_listener;
    QWebSocketServer* m_webSockets = nullptr;
    std::deque<LoopbackWebSocketScript> m_scripts;
    LoopbackWebSocketScript m_defaultScript;
    MessageHandler m_handler;
    std::deque<LoopbackHttpResponse> m_rejections;
    std::deque<QList<QByteArray>> m_silencedUpgrades;
    int m_silencedConnections = 0;
    qint64 m_bytesReceivedWhileSilent = 0;
    QHash<quint16, LoopbackHttpRequest> m_handshaking; // by the client's port
    QList<LoopbackHttpRequest> m_upgradeRequests;
    QList<LoopbackWebSocketSession*> m_sessions;
    int m_sessionsStarted = 0;
    std::optional<LoopbackServiceLimits> m_serviceLimits;
    QList<LoopbackWebSocketMessage> m_receivedMessages;
};

} // namespace vantro
