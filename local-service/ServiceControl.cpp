/*
 * Carries one command line and one answer line over a local socket, with the serving and the
 * asking side both here. The serving side runs on the event loop: each connection waits for a full
 * line, passes it trimmed to the handler and closes after the answer. The asking side blocks with
 * waits of its own, so it must not run on the thread that serves the socket.
 */
#include "ServiceControl.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <stdexcept>

namespace vantro {

ServiceControl::ServiceControl(QString socketPath, Handler handler, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_handler(std::move(handler))
    , m_server(new QLocalServer(this))
{
}

void ServiceControl::listen()
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // left behind by a service that was killed
    if (!m_server->listen(m_socketPath))
        throw std::runtime_error("cannot listen on " + m_socketPath.toStdString());
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, client, [this, client] {
                // A command may arrive in pieces; "pay" without its newline stays buffered until
                // the rest comes.
                if (!client->canReadLine())
                    return;
                const QByteArray command = client->readLine().trimmed();
                client->write(m_handler(command) + '\n');
                // Bytes still to be written go out before the socket closes, so the answer is not
                // cut off.
                client->disconnectFromServer();
            });
        }
    });
}

QByteArray ServiceControl::send(const QString& socketPath, const QByteArray& command)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return "error the local service is not running (" + socketPath.toLocal8Bit() + ')';
    socket.write(command + '\n');
    // Publishing a release reads and signs the whole archive: the answer may take a while.
    QByteArray answer;
    // The minute applies to each wait, not to the whole answer; a disconnect also ends the loop.
    while (!answer.contains('\n') && socket.waitForReadyRead(60000))
        answer += socket.readAll();
    return answer.isEmpty() ? QByteArray("error no answer") : answer.trimmed();
}

} // namespace vantro
