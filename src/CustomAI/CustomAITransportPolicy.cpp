#include "CustomAI/CustomAITransportPolicy.h"

#include "CustomAI/CustomAIProviderHosts.h"

namespace vantro {

CustomAITransportPolicy::CustomAITransportPolicy(
    QSet<QString> approvedHosts, QSslConfiguration tls, QHash<QString, quint16> loopbackRoutes)
    : m_approvedHosts(std::move(approvedHosts))
    , m_tls(std::move(tls))
    , m_loopbackRoutes(std::move(loopbackRoutes))
{
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

CustomAITransportPolicy CustomAITransportPolicy::production()
{
    return CustomAITransportPolicy(
        CustomAIProviderHosts::all(), QSslConfiguration::defaultConfiguration(), {});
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
