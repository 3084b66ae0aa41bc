#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"
#include "support/LoopbackServiceLimits.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace vantro {

class LoopbackHttpConnection;
class LoopbackTcpServer;

// An HTTP/1.1 server on 127.0.0.1 (port picked by the OS) whose answers a test scripts
// byte for byte, and which records every request it receives.
//
// Requests are answered in arrival order: first from the queue of enqueued responses,
// then by the handler, and with "500 No Scripted Response" when neither has one.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<LoopbackHttpResponse(const LoopbackHttpRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Plain HTTP, or HTTPS with the given server configuration (see TestCertificateAuthority).
    // `preferredPort`: see LoopbackTcpServer::listenOnLoopback.
    bool listen(std::optional<QSslConfiguration> tls = std::nullopt, quint16 preferredPort = 0);
    quint16 port() const;
    // http(s)://127.0.0.1:<port><pathAndQuery>
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    void enqueue(LoopbackHttpResponse response);
    void setHandler(Handler handler);
    // Before listen(), for a server that runs as a service (see LoopbackServiceLimits):
    // requests() stays empty, a connection is deleted once it ended, and one that is slow to
    // finish its handshake or to send a request is closed.
    void runAsService(const LoopbackServiceLimits& limits);

    // Every request received so far, in order of arrival (none when run as a service).
    const QList<LoopbackHttpRequest>& requests() const { return m_requests; }
    int connectionCount() const;
    int failedHandshakeCount() const;
    // Drops every open connection.
    void dropConnections();

    // Completes with request number `index` (from 0) once it has arrived, or with nothing
    // after `timeout`. The server must outlive the wait.
    QCoro::Task<std::optional<LoopbackHttpRequest>> waitForRequest(
        qsizetype index, std::chrono::milliseconds timeout);

Q_SIGNALS:
    void requestReceived(const LoopbackHttpRequest& request);
    void handshakeFailed(const QString& reason);

private:
    LoopbackHttpResponse respond(const LoopbackHttpRequest& request);

    LoopbackTcpServer* m_listener;
    std::deque<LoopbackHttpResponse> m_queue;
    Handler m_handler;
    QList<LoopbackHttpRequest> m_requests;
    QList<QPointer<LoopbackHttpConnection>> m_connections;
    std::optional<LoopbackServiceLimits> m_serviceLimits;
};

} // namespace vantro
