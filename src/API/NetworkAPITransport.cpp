/*
 * Sends one HTTP request through Qt and waits for its reply as a coroutine. The address is checked
 * first, then a request with its own settings goes out through a manager kept for the transport's
 * life, and a collector turns the reply into a response or an exception.
 */
#include "API/NetworkAPITransport.h"

#include "API/IsolatedNetworkRequest.h"
#include "API/NetworkReplyCollector.h"
#include "Support/AwaitSignal.h"
#include "Support/Task.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace vantro {

NetworkAPITransport::NetworkAPITransport()
    : NetworkAPITransport(Options {})
{
}

NetworkAPITransport::NetworkAPITransport(Options options)
    : m_options(std::move(options))
{
}

// Defined here because destroying the unique_ptr needs the complete QNetworkAccessManager, which
// the header only forward-declares.
NetworkAPITransport::~NetworkAPITransport() = default;

QNetworkAccessManager& NetworkAPITransport::networkAccess()
{
    if (!m_networkAccess)
        m_networkAccess = isolatedNetworkAccessManager();
    return *m_networkAccess;
}

QCoro::Task<HttpResponse> NetworkAPITransport::send(HttpRequest request, std::optional<QByteArray> body,
    QUrl baseURL, QString operationID, std::stop_token token)
{
    Q_UNUSED(operationID);
    throwIfCancelled(token);

    const QUrl url = request.url(baseURL);
    if (url.host().isEmpty() || !m_options.security.permits(url, TransportSecurityPolicy::Protocol::http))
        throw NetworkTransportError(NetworkTransportError::Code::refusedAddress, QNetworkReply::NoError);

    const QNetworkRequest networkRequest
        = isolatedNetworkRequest(url, request.headerFields, m_options.sslConfiguration.configuration());

    QNetworkAccessManager& networkAccess = this->networkAccess();
    // An empty but present body still goes through the overload with data; only an absent one
    // sends no body.
    QNetworkReply* reply = body ? networkAccess.sendCustomRequest(networkRequest, request.method, *body)
                                : networkAccess.sendCustomRequest(networkRequest, request.method);
    const auto collector = std::make_unique<NetworkReplyCollector>(reply,
        NetworkReplyCollector::Limits {
            m_options.inactivityTimeout, m_options.totalTimeout, m_options.maximumBodySize });
    // settled() is emitted once, so waiting after it would never end. If the wait throws,
    // unwinding destroys the collector, which aborts the reply.
    if (!collector->isSettled())
        co_await awaitSignal(collector.get(), &NetworkReplyCollector::settled, token);
    co_return collector->takeResponse();
}

} // namespace vantro
