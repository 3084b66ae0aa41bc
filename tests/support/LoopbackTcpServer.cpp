#include "support/LoopbackTcpServer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

namespace vantro {

LoopbackTcpServer::LoopbackTcpServer(QObject* parent)
    : QTcpServer(parent)
{
    // An accept that fails for want of descriptors pauses the server for good; once
    // connections have ended the descriptors are back, so it tries again shortly.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        if (!m_acceptFailing)
            qWarning("cannot accept a connection (socket error %d); trying again every 200 ms", int(error));
        m_acceptFailing = true;
        QTimer::singleShot(std::chrono::milliseconds(200), this, [this] { resumeAccepting(); });
    });
}

bool LoopbackTcpServer::listenOnLoopback(std::optional<QSslConfiguration> tls, quint16 preferredPort)
{
    m_tls = std::move(tls);
    return (preferredPort != 0 && listen(QHostAddress::LocalHost, preferredPort))
        || listen(QHostAddress::LocalHost, 0);
}

void LoopbackTcpServer::incomingConnection(qintptr descriptor)
{
    m_acceptFailing = false;
    if (!m_tls) {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(static_cast<int>(descriptor)); // not the socket's: it never took it
            return;
        }
        ++m_readyConnections;
        Q_EMIT connectionReady(socket);
        return;
    }

    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    socket->setSslConfiguration(*m_tls);

    // Whatever ends the handshake first decides: encrypted hands the socket on, any error
    // (a refused certificate arrives here as an alert or a closed connection) counts as a
    // failed handshake and discards the socket.
    auto* guard = new QObject(socket);
    const auto fail = [this, socket, guard](const QString& reason) {
        delete guard;
        ++m_failedHandshakes;
        Q_EMIT handshakeFailed(reason);
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QSslSocket::encrypted, guard, [this, socket, guard] {
        delete guard;
        ++m_readyConnections;
        Q_EMIT connectionReady(socket);
    });
    connect(socket, &QAbstractSocket::errorOccurred, guard, [fail, socket] { fail(socket->errorString()); });
    if (m_handshakeTimeout.count() > 0) {
        // A client that connects and says nothing holds a descriptor until this ends it.
        QTimer::singleShot(m_handshakeTimeout, guard,
            [fail] { fail(QStringLiteral("the TLS handshake did not finish in time")); });
    }
    socket->startServerEncryption();
}

} // namespace vantro
