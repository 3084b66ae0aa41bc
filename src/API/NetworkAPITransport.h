#pragma once

#include "API/APITransport.h"
#include "API/DeferredTLSConfiguration.h"
#include "Support/TransportSecurityPolicy.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace vantro {

// The API transport over QNetworkAccessManager, HTTP/1.1 over TLS only: an address the
// security policy does not permit (any scheme but "https" in the product) is refused before
// anything is sent. Redirects are never followed (a 3xx is handed back like any status), no
// cookie is sent or kept, nothing is cached, TLS peers are always verified. A request fails
// when nothing arrives for the inactivity time-out, when it outlasts its total time-out
// (bytes trickling in do not keep it open), and as soon as the response body grows past
// the cap; Qt buffers at most a small window of the body ahead of the cap check, whatever
// the peer sends and however long the main thread is busy. Stopping the token aborts the
// request and throws CancellationError; every other failure throws NetworkTransportError.
// Main thread only.
class NetworkAPITransport : public APITransport {
public:
    struct Options {
        std::chrono::milliseconds inactivityTimeout { std::chrono::seconds(60) };
        // From the start of the call to the whole response.
        std::chrono::milliseconds totalTimeout { std::chrono::seconds(120) };
        // Every documented body is a few hundred bytes; the cap keeps a faulty peer from
        // filling memory.
        qint64 maximumBodySize = 1024 * 1024;
        // Peer verification is forced on whatever this says; tests pass their own CA here.
        // Left alone, the system's default, read when the first request is sent.
        DeferredTLSConfiguration sslConfiguration;
        TransportSecurityPolicy security = TransportSecurityPolicy::encryptedOnly();
    };

    NetworkAPITransport();
    explicit NetworkAPITransport(Options options);
    ~NetworkAPITransport() override;

    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token token) override;

private:
    // Made by the first request: the start builds several transports and sends nothing before
    // sign-in, and each manager sets up Qt's network stack.
    QNetworkAccessManager& networkAccess();

    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_networkAccess;
};

} // namespace vantro
