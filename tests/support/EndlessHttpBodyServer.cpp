/*
 * Serves an endless response body from a worker object on its own thread. The constructor starts
 * the thread and waits for the worker to listen; each connection then collects a request head,
 * gets a response head and is refilled with body chunks whenever the socket has written some out.
 * The port is set before the constructor returns, the byte count is atomic and the protocol name
 * is guarded by a mutex, so a test can read them from its own thread.
 */
#include "support/EndlessHttpBodyServer.h"

#include "support/LoopbackTcpServer.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace vantro {

class EndlessHttpBodyServer::Worker : public QObject {
public:
    Worker(std::optional<QSslConfiguration> tls, EndlessHttpBodyServer& server)
        : m_tls(std::move(tls))
        , m_server(server)
    {
    }

    // Runs on the worker's thread, so the listener and its sockets belong there. Returns 0 on
    // failure, which listening() reports as false.
    quint16 listen()
    {
        auto* listener = new LoopbackTcpServer(this);
        QObject::connect(listener, &LoopbackTcpServer::connectionReady, this, [this](QTcpSocket* socket) {
            // As a child of the worker, a socket still open at shutdown is deleted with it.
            socket->setParent(this);
            if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
                const std::lock_guard lock(m_server.m_protocolMutex);
                m_server.m_lastNegotiatedProtocol = secure->sslConfiguration().nextNegotiatedProtocol();
            }
            serve(socket);
        });
        return listener->listenOnLoopback(m_tls) ? listener->serverPort() : 0;
    }

private:
    // Chunks of spaces (a JSON reader would take them as white space) kept a few deep in
    // the socket's queue, so the server never waits on itself.
    static constexpr qint64 chunkBytes = 64 * 1024;
    static constexpr qint64 queuedBytes = 4 * chunkBytes;

    void serve(QTcpSocket* socket)
    {
        // Reads the request head, then answers; later bytes are read and dropped.
        auto received = std::make_shared<QByteArray>();
        // Shared by the two handlers of one connection: it keeps body bytes from being sent before
        // the response head.
        auto responding = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, responding] {
            const QByteArray bytes = socket->readAll();
            if (*responding)
                return;
            *received += bytes;
            // The head may arrive in pieces, so they are gathered until the blank line that ends
            // it.
            if (!received->contains("\r\n\r\n"))
                return;
            *responding = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            pump(socket);
        });
        // Each write that drains the queue tops it up again; this is what keeps the body going.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, responding] {
            if (*responding)
                pump(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void pump(QTcpSocket* socket)
    {
        static const QByteArray chunk(chunkBytes, ' ');
        // Stops at 4 × 64 KiB = 256 KiB queued, so a client that reads slowly holds the server
        // back instead of growing its memory. The state check ends the loop once the client has
        // gone.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < queuedBytes) {
            socket->write(chunk);
            // Counts bytes as they are queued, so the total can run ahead of what the client has
            // received.
            m_server.m_bodyBytesSent += chunkBytes;
        }
    }

    std::optional<QSslConfiguration> m_tls;
    EndlessHttpBodyServer& m_server;
};

EndlessHttpBodyServer::EndlessHttpBodyServer(std::optional<QSslConfiguration> tls)
    : m_secure(tls.has_value())
{
    m_worker = new Worker(std::move(tls), *this);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // The thread must already be running, or this blocking call would never return. Blocking also
    // means m_port is written before anyone can read it.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

EndlessHttpBodyServer::~EndlessHttpBodyServer()
{
    // The worker and its sockets are deleted on their own thread as it finishes.
    m_thread.quit();
    // The worker uses this object's members by reference, so its thread must end before they are
    // destroyed.
    m_thread.wait();
}

QUrl EndlessHttpBodyServer::url() const
{
    return QUrl((m_secure ? QStringLiteral("https") : QStringLiteral("http"))
        + QStringLiteral("://127.0.0.1:") + QString::number(m_port) + QStringLiteral("/"));
}

} // namespace vantro

namespace vantro {

QByteArray EndlessHttpBodyServer::lastNegotiatedProtocol() const
{
    const std::lock_guard lock(m_protocolMutex);
    return m_lastNegotiatedProtocol;
}

} // namespace vantro
