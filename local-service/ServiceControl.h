#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace vantro {

// The local service's control socket ("control.sock" in its state directory, reachable only
// by its owner): one command line in, one answer line out, then the connection closes.
// Tests and the person trying the application use it for what no client of the API can do,
// such as paying an order:
//
//   pay            the newest pending order    -> "paid <orderId>" or "error ..."
//   pay <orderId>  that order
//   publish <build> <version> <archive>
//                  signs the release archive (a file) with the update key and lists it on
//                  the update feed -> "published <build>" or "error ..."
//
// (The faults and a scripted transcript live in the script file, read afresh per request.)
class ServiceControl : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QByteArray& command)>;

    ServiceControl(QString socketPath, Handler handler, QObject* parent = nullptr);

    // Throws std::runtime_error when the socket cannot be made.
    void listen();

    // Sends `command` to the service whose socket is `socketPath`; its answer, or an
    // "error ..." line when nobody took the connection within five seconds or answered
    // within a minute.
    static QByteArray send(const QString& socketPath, const QByteArray& command);

private:
    QString m_socketPath;
    Handler m_handler;
    QLocalServer* m_server;
};

} // namespace vantro
