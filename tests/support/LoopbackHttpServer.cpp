/*
 * Ties a loopback listener to scripted answers. Each socket the listener hands over is wrapped in
 * a connection object, whose responder calls back into the server for every parsed request. There
 * the request is recorded, announced by signal and matched with an answer. Waiting for a request
 * relies on the recorded list, so when service limits are set, which turns recording off, such a
 * wait ends with nothing at its timeout.
 */
#include "support/LoopbackHttpServer.h"

#include "support/LoopbackHttpConnection.h"
#include "support/LoopbackTcpServer.h"

#include <QCoroSignal>

namespace vantro {

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
    , m_listener(new LoopbackTcpServer(this))
{
    connect(m_listener, &LoopbackTcpServer::connectionReady, this, [this](QTcpSocket* socket) {
        // The listener counts a connection before announcing it, so the first one sees a count of
        // 1 and gets index 0.
        const int index = m_listener->readyConnectionCount() - 1;
        auto* connection = new LoopbackHttpConnection(
            socket, index, [this](const LoopbackHttpRequest& request) { return respond(request); }, this);
        // Limits are read as each connection is made; setting them later does not change existing
        // ones.
        if (m_serviceLimits) {
            connection->closeWhenIdle(m_serviceLimits->handshakeTimeout, m_serviceLimits->idleTimeout);
            connect(connection, &LoopbackHttpConnection::closed, this, [this, connection] {
                m_connections.removeOne(connection);
                // Deferred because the connection is still emitting its own signal here.
                connection->deleteLater();
            });
        }
        m_connections.append(connection);
    });
    connect(m_listener, &LoopbackTcpServer::handshakeFailed, this, &LoopbackHttpServer::handshakeFailed);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::listen(std::optional<QSslConfiguration> tls, quint16 preferredPort)
{
    return m_listener->listenOnLoopback(std::move(tls), preferredPort);
}

quint16 LoopbackHttpServer::port() const
{
    return m_listener->serverPort();
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const
{
    const QString scheme = m_listener->isSecure() ? QStringLiteral("https") : QStringLiteral("http");
    // The port is 0 until listen() has succeeded.
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port()) + pathAndQuery);
}

void LoopbackHttpServer::enqueue(LoopbackHttpResponse response)
{
    m_queue.push_back(std::move(response));
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void LoopbackHttpServer::runAsService(const LoopbackServiceLimits& limits)
{
    m_serviceLimits = limits;
    m_listener->setHandshakeTimeout(limits.handshakeTimeout);
}

int LoopbackHttpServer::connectionCount() const
{
    return m_listener->readyConnectionCount();
}

int LoopbackHttpServer::failedHandshakeCount() const
{
    return m_listener->failedHandshakeCount();
}

void LoopbackHttpServer::dropConnections()
{
    // A copy: a connection of a service leaves the list as it ends.
    const QList<QPointer<LoopbackHttpConnection>> connections = m_connections;
    for (const auto& connection : connections) {
        if (connection && connection->isOpen())
            connection->drop();
    }
}

QCoro::Task<std::optional<LoopbackHttpRequest>> LoopbackHttpServer::waitForRequest(
    qsizetype index, std::chrono::milliseconds timeout)
{
    // A fixed deadline keeps unrelated requests from extending the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // One signal may not be enough: waiting for index 2 with an empty list takes three requests.
    while (m_requests.size() <= index) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !co_await qCoro(this, &LoopbackHttpServer::requestReceived, left))
            co_return std::nullopt;
    }
    co_return m_requests.at(index);
}

LoopbackHttpResponse LoopbackHttpServer::respond(const LoopbackHttpRequest& request)
{
    // Recording comes before the signal because waitForRequest() checks the list again when the
    // signal wakes it.
    if (!m_serviceLimits)
        m_requests.append(request);
    // Emitted before an answer is chosen, so a directly connected slot can still enqueue the
    // response to this very request.
    Q_EMIT requestReceived(request);
    if (!m_queue.empty()) {
        // Each queued response serves one request, whereas the handler stays in place for all that
        // find the queue empty.
        LoopbackHttpResponse response = std::move(m_queue.front());
        m_queue.pop_front();
        return response;
    }
    if (m_handler)
        return m_handler(request);
    return LoopbackHttpResponse::status(500, "No Scripted Response").body("no scripted response");
}

} // namespace vantro
