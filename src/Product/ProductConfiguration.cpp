/*
 * Builds a configuration from two addresses, handing each to one shared origin check with its own
 * protocol. The first refusal ends the work, so a pair that is wrong in both reports
 * invalidAPIOrigin.
 */
#include "Product/ProductConfiguration.h"

namespace vantro {

std::expected<ProductConfiguration, ProductConfiguration::Error> ProductConfiguration::make(
    QUrl apiBaseURL, QUrl realtimeBaseURL, TransportSecurityPolicy transportSecurity)
{
    using Protocol = TransportSecurityPolicy::Protocol;
    if (!isValidOrigin(apiBaseURL, Protocol::http, transportSecurity))
        return std::unexpected(Error::invalidAPIOrigin);
    if (!isValidOrigin(realtimeBaseURL, Protocol::webSocket, transportSecurity))
        return std::unexpected(Error::invalidRealtimeOrigin);
    return ProductConfiguration { std::move(apiBaseURL), std::move(realtimeBaseURL), transportSecurity };
}

bool ProductConfiguration::isValidOrigin(
    const QUrl& url, TransportSecurityPolicy::Protocol protocol, TransportSecurityPolicy transportSecurity)
{
    // An address written without a scheme parses as a relative URL, so it stops here.
    if (!url.isValid() || url.isRelative())
        return false;
    if (url.host().isEmpty())
        return false;
    // QUrl tells an empty user, query or fragment from an absent one only through isNull.
    if (!url.userName(QUrl::FullyEncoded).isNull() || !url.password(QUrl::FullyEncoded).isNull())
        return false;
    if (url.hasQuery() || url.hasFragment())
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    // A path such as "/v1" is refused; "/" passes and stays in the stored URL.
    if (!path.isEmpty() && path != u"/")
        return false;
    // Only the policy judges the scheme.
    return transportSecurity.permits(url, protocol);
}

} // namespace vantro
