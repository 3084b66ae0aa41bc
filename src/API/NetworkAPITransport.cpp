#include "API/NetworkAPITransport.h"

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
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_options.sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
}

NetworkAPITransport::~NetworkAPITransport() = default;

QCoro::Task<HttpResponse> NetworkAPITransport::send(HttpRequest request, std::optional<QByteArray> body,
    QUrl baseURL, QString operationID, std::stop_token token)
{
    Q_UNUSED(operationID);
    throwIfCancelled(token);

    QNetworkRequest networkRequest(request.url(baseURL));
    for (const auto& [name, value] : request.headerFields.fields())
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setSslConfiguration(m_options.sslConfiguration);

    QNetworkReply* reply = body ? m_manager->sendCustomRequest(networkRequest, request.method, *body)
                                : m_manager->sendCustomRequest(networkRequest, request.method);
    const auto collector = std::make_unique<NetworkReplyCollector>(
        reply, m_options.inactivityTimeout, m_options.maximumBodySize);
    if (!collector->isSettled())
        co_await awaitSignal(collector.get(), &NetworkReplyCollector::settled, token);
    co_return collector->takeResponse();
}

} // namespace vantro
