#pragma once

#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <optional>

namespace vantro {

// An HTTP/1.1 server on 127.0.0.1, plain or TLS, that answers every request with a 200 head
// without a length and then a body that never ends, written as fast as the client takes it.
// It runs on a thread of its own, so it goes on sending while the test's main thread is
// blocked: what the client keeps in memory then depends only on how much the client reads.
class EndlessHttpBodyServer {
public:
    // Starts listening before it returns; listening() says whether that worked.
    explicit EndlessHttpBodyServer(std::optional<QSslConfiguration> tls = std::nullopt);
    ~EndlessHttpBodyServer();

    EndlessHttpBodyServer(const EndlessHttpBodyServer&) = delete;
    EndlessHttpBodyServer& operator=(const EndlessHttpBodyServer&) = delete;

    bool listening() const { return m_port != 0; }
    // http(s)://127.0.0.1:<port>/
    QUrl url() const;
    // Body bytes handed to the sockets so far, over every connection (safe from any thread).
    qint64 bodyBytesSent() const { return m_bodyBytesSent.load(); }
    // The application protocol the last TLS connection agreed on (ALPN), empty when none.
    QByteArray lastNegotiatedProtocol() const;

private:
    class Worker;

    QThread m_thread;
    Worker* m_worker = nullptr;
    bool m_secure;
    quint16 m_port = 0;
    std::atomic<qint64> m_bodyBytesSent { 0 };
    mutable std::mutex m_protocolMutex;
    QByteArray m_lastNegotiatedProtocol;
};

} // namespace vantro
