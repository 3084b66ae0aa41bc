/*
 * Derives the TLS settings and the target address of a connection from the policy's stored hosts,
 * TLS source and routes.
 */
#include "CustomAI/CustomAITransportPolicy.h"

#include "CustomAI/CustomAIProviderHosts.h"

#include <QSslSocket>

namespace vantro {

CustomAITransportPolicy::CustomAITransportPolicy(
    QSet<QString> approvedHosts, DeferredTLSConfiguration tls, QHash<QString, quint16> loopbackRoutes)
    : m_approvedHosts(std::move(approvedHosts))
    , m_tls(std::move(tls))
    , m_loopbackRoutes(std::move(loopbackRoutes))
{
}

CustomAITransportPolicy CustomAITransportPolicy::production()
{
    return CustomAITransportPolicy(
        CustomAIProviderHosts::all(), DeferredTLSConfiguration(), QHash<QString, quint16>());
}

QSslConfiguration CustomAITransportPolicy::tls() const
{
    QSslConfiguration tls = m_tls.configuration();
    // Set on the copy at each call, overriding the mode the stored configuration carries.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

QUrl CustomAITransportPolicy::connectionURL(const QUrl& url) const
{
    const auto route = m_loopbackRoutes.constFind(url.host());
    if (route == m_loopbackRoutes.constEnd())
        return url;
    QUrl routed = url;
    routed.setHost(QStringLiteral("127.0.0.1"));
    routed.setPort(*route);
    return routed;
}

} // namespace vantro
