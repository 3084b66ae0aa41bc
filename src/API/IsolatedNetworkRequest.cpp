/*
 * Prepares requests and a manager that carry no state from one exchange to the next: cookies,
 * cached responses and remembered credentials are all switched off. Redirects are left to the
 * caller, who sees the 3xx reply itself.
 */
#include "API/IsolatedNetworkRequest.h"

#include <QSslSocket>

namespace vantro {

QNetworkRequest isolatedNetworkRequest(const QUrl& url, const HttpFields& headerFields, QSslConfiguration tls)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headerFields.fields())
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Stops Qt from adding credentials it has cached; an "Authorization" field set above is still
    // sent.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Changes only this function's copy, overriding whatever verify mode the caller's
    // configuration had.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    return request;
}

std::unique_ptr<QNetworkAccessManager> isolatedNetworkAccessManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Whoever starts a request must delete its reply.
    manager->setAutoDeleteReplies(false);
    manager->setCookieJar(nullptr);
    manager->setCache(nullptr);
    return manager;
}

} // namespace vantro
