/*
 * Takes connections from the listener, peeks at each upgrade request and settles its fate: a
 * queued rejection goes first, then a queued silence, otherwise QWebSocketServer completes the
 * handshake. A request that goes on to the handshake waits in m_handshaking under the client's
 * port until acceptPendingSessions() pairs it with the finished WebSocket and a script. Queued
 * scripts, rejections and silences are each used once, in the order they were added. With service
 * limits set, requests and messages are not recorded and ended sessions are removed.
 */
#include "support/LoopbackWebSocketServer.h"

#include "support/LoopbackTcpServer.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vantro {

LoopbackWebSocketServer::LoopbackWebSocketServer(QObject* parent)
    : QObject(parent)
    , m_listener(new LoopbackTcpServer(this))
{
    connect(m_listener, &LoopbackTcpServer::connectionReady, this, [this](QTcpSocket* socket) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspectUpgrade(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_serviceLimits) {
            // Ended by inspectUpgrade once the request is in; until then the client holds a
            // descriptor for nothing.
            auto* upgradeDue = new QTimer(socket);
            // The name is how inspectUpgrade() finds this timer among the socket's children.
            upgradeDue->setObjectName(QStringLiteral("upgrade due"));
            upgradeDue->setSingleShot(true);
            connect(upgradeDue, &QTimer::timeout, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            upgradeDue->start(m_serviceLimits->handshakeTimeout);
        }
        // The request may have arrived before readyRead was connected, and no further signal is
        // certain to come for those bytes.
        if (socket->bytesAvailable() > 0)
            inspectUpgrade(socket);
    });
    connect(m_listener, &LoopbackTcpServer::handshakeFailed, this, &LoopbackWebSocketServer::handshakeFailed);
}

LoopbackWebSocketServer::~LoopbackWebSocketServer()
{
    // Sessions first: they own the sockets the WebSocket server hands out.
    qDeleteAll(m_sessions);
    m_sessions.clear();
}

// The limits are read when listen() creates the WebSocket server and again for each connection and
// session, so setting them late would cover only part of the server.
void LoopbackWebSocketServer::runAsService(const LoopbackServiceLimits& limits)
{
    m_serviceLimits = limits;
    m_listener->setHandshakeTimeout(limits.handshakeTimeout);
}

bool LoopbackWebSocketServer::listen(std::optional<QSslConfiguration> tls, quint16 preferredPort)
{
    // The TLS handshake happens in our listener; QWebSocketServer only ever sees sockets
    // that are already encrypted, and is told the mode so it describes them rightly.
    const auto mode = tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode;
    m_webSockets = new QWebSocketServer(QStringLiteral("Vantro loopback"), mode, this);
    if (tls)
        m_webSockets->setSslConfiguration(*tls);
    if (m_serviceLimits)
        m_webSockets->setHandshakeTimeout(m_serviceLimits->handshakeTimeout);
    connect(m_webSockets, &QWebSocketServer::newConnection, this,
        &LoopbackWebSocketServer::acceptPendingSessions);
    // Listening starts last, so m_webSockets exists and is connected before the first client can
    // reach inspectUpgrade().
    return m_listener->listenOnLoopback(std::move(tls), preferredPort);
}

quint16 LoopbackWebSocketServer::port() const
{
    return m_listener->serverPort();
}

QUrl LoopbackWebSocketServer::url(const QString& pathAndQuery) const
{
    const QString scheme = m_listener->isSecure() ? QStringLiteral("wss") : QStringLiteral("ws");
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port()) + pathAndQuery);
}

void LoopbackWebSocketServer::enqueue(LoopbackWebSocketScript script)
{
    m_scripts.push_back(std::move(script));
}

void LoopbackWebSocketServer::setDefaultScript(LoopbackWebSocketScript script)
{
    m_defaultScript = std::move(script);
}

void LoopbackWebSocketServer::setMessageHandler(MessageHandler handler)
{
    m_handler = std::move(handler);
}

void LoopbackWebSocketServer::rejectNextUpgrade(LoopbackHttpResponse response)
{
    m_rejections.push_back(std::move(response));
}

void LoopbackWebSocketServer::silenceNextUpgrade(QList<QByteArray> textMessagesFirst)
{
    m_silencedUpgrades.push_back(std::move(textMessagesFirst));
}

int LoopbackWebSocketServer::connectionCount() const
{
    return m_listener->readyConnectionCount();
}

int LoopbackWebSocketServer::failedHandshakeCount() const
{
    return m_listener->failedHandshakeCount();
}

QCoro::Task<LoopbackWebSocketSession*> LoopbackWebSocketServer::waitForSession(
    qsizetype index, std::chrono::milliseconds timeout)
{
    // The deadline is fixed once, so sessions that start in the meantime do not extend the wait.
    // With a 500 ms timeout, waiting for index 1 while session 0 starts after 200 ms leaves 300 ms
    // for the next round.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_sessions.size() <= index) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !co_await qCoro(this, &LoopbackWebSocketServer::sessionStarted, left))
            co_return nullptr;
    }
    // The index is a position in m_sessions. It equals the session's own index until service mode
    // removes ended sessions and later ones move up.
    co_return m_sessions.at(index);
}

// Runs on each readyRead until the request head is complete. An incomplete head changes nothing,
// and the next call parses all the bytes again from the start.
void LoopbackWebSocketServer::inspectUpgrade(QTcpSocket* socket)
{
    // Peek, so the bytes stay for QWebSocketServer to read.
    QByteArray head = socket->peek(socket->bytesAvailable());
    LoopbackHttpRequest request;
    const auto status = LoopbackHttpRequest::parse(head, request);
    if (status == LoopbackHttpRequest::ParseStatus::incomplete)
        return;
    // The request is settled once. Without this, later bytes would come back here and could use up
    // a rejection or silence queued for another connection.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Deleting the timer stops it. Without service limits there is none, and deleting the null
    // result does nothing.
    delete socket->findChild<QTimer*>(QStringLiteral("upgrade due"), Qt::FindDirectChildrenOnly);
    if (status == LoopbackHttpRequest::ParseStatus::malformed) {
        socket->abort();
        return;
    }
    request.connection = m_listener->readyConnectionCount() - 1;
    if (!m_serviceLimits)
        m_upgradeRequests.append(request);

    if (!m_rejections.empty()) {
        const LoopbackHttpResponse response = std::move(m_rejections.front());
        m_rejections.pop_front();
        // The request was only peeked at, so it is still in the buffer and is discarded here.
        socket->readAll();
        socket->write(response.bytes());
        // Unlike abort(), this lets the written response go out before the connection closes.
        socket->disconnectFromHost();
        return;
    }
    if (!m_silencedUpgrades.empty()) {
        const QList<QByteArray> messages = std::move(m_silencedUpgrades.front());
        m_silencedUpgrades.pop_front();
        silence(socket, request, messages);
        return;
    }
    // Stored before the handover because acceptPendingSessions() looks it up once the handshake is
    // done. The client's port is the one key known on both sides, from the TCP socket here and the
    // QWebSocket there.
    m_handshaking.insert(socket->peerPort(), request);
    // QWebSocketServer manages the socket from here on, so it must no longer delete itself on
    // disconnect.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    m_webSockets->handleConnection(socket);
}

void LoopbackWebSocketServer::silence(
    QTcpSocket* socket, const LoopbackHttpRequest& request, const QList<QByteArray>& messages)
{
    // Discards the upgrade request, so m_bytesReceivedWhileSilent counts just what arrives
    // afterwards.
    socket->readAll();
    ++m_silencedConnections;
    // RFC 6455 section 4.2.2: the key with the protocol's GUID, hashed and encoded.
    const QByteArray accept = QCryptographicHash::hash(
        request.header("Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
        QCryptographicHash::Sha1)
                                  .toBase64();
    QByteArray bytes = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: "
        + accept + "\r\n\r\n";
    for (const QByteArray& message : messages) {
        // One unmasked final text frame (a server never masks).
        bytes += char(0x81);
        // Lengths up to 125 fit in the second byte. From 126 to 65535 that byte is 126 and two
        // bytes follow, high one first: 300 becomes 126, 1, 44.
        if (message.size() < 126) {
            bytes += char(message.size());
        } else {
            Q_ASSERT(message.size() <= 0xFFFF);
            bytes += char(126);
            bytes += char((message.size() >> 8) & 0xFF);
            bytes += char(message.size() & 0xFF);
        }
        bytes += message;
    }
    socket->write(bytes);
    connect(socket, &QTcpSocket::readyRead, this,
        [this, socket] { m_bytesReceivedWhileSilent += socket->readAll().size(); });
}

void LoopbackWebSocketServer::acceptPendingSessions()
{
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        // The default script is copied so it can serve again, while a queued one is moved out and
        // gone.
        LoopbackWebSocketScript script = m_defaultScript;
        if (!m_scripts.empty()) {
            script = std::move(m_scripts.front());
            m_scripts.pop_front();
        }
        // The constructor already plays the script up to its first pause, so those steps run
        // before the session is in m_sessions or announced. take() also clears the entry, freeing
        // the port for a later client.
        auto* session = new LoopbackWebSocketSession(socket, m_handshaking.take(socket->peerPort()),
            m_sessionsStarted++,
            std::move(script),
            [this](LoopbackWebSocketSession& current, const LoopbackWebSocketMessage& message) {
                // The handler is looked up for each message, so setMessageHandler() also affects
                // sessions already open.
                if (m_handler)
                    m_handler(current, message);
            },
            this);
        m_sessions.append(session);
        if (m_serviceLimits) {
            session->keepNoMessages();
            // Deleted later: whoever else follows the session's end hears of it first.
            connect(session, &LoopbackWebSocketSession::disconnected, this, [this, session] {
                m_sessions.removeOne(session);
                session->deleteLater();
            });
        }
        connect(session, &LoopbackWebSocketSession::messageReceived, this,
            [this, session](const LoopbackWebSocketMessage& message) {
                if (!m_serviceLimits)
                    m_receivedMessages.append(message);
                Q_EMIT messageReceived(session, message);
            });
        // Emitted after the session is in the list, because waitForSession() wakes on this signal
        // and checks the list's size.
        Q_EMIT sessionStarted(session);
    }
}

} // namespace vantro
