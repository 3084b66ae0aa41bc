#include "support/LoopbackTcpServer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>

namespace vantro {

LoopbackTcpServer::LoopbackTcpServer(QObject* parent)
    : QTcpServer(parent)
{
}

bool LoopbackTcpServer::listenOnLoopback(std::optional<QSslConfiguration> tls, quint16 preferredPort)
{
    m_tls = std::move(tls);
    return (preferredPort != 0 && listen(QHostAddress::LocalHost, preferredPort))
        || listen(QHostAddress::LocalHost, 0);
}

void LoopbackTcpServer::incomingConnection(qintptr descriptor)
{
    if (!m_tls) {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        ++m_readyConnections;
        Q_EMIT connectionReady(socket);
        return;
    }

    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(*m_tls);

    // Whatever ends the handshake first decides: encrypted hands the socket on, any error
    // (a refused certificate arrives here as an alert or a closed connection) counts as a
    // failed handshake and discards the socket.
    auto* guard = new QObject(socket);
    connect(socket, &QSslSocket::encrypted, guard, [this, socket, guard] {
        delete guard;
        ++m_readyConnections;
        Q_EMIT connectionReady(socket);
    });
    connect(socket, &QAbstractSocket::errorOccurred, guard, [this, socket, guard] {
        delete guard;
        ++m_failedHandshakes;
        Q_EMIT handshakeFailed(socket->errorString());
        socket->abort();
        socket->deleteLater();
    });
    socket->startServerEncryption();
}

} // namespace vantro
