/*
 * Decides from the scheme, and for plaintext also from the host, whether a URL fits the protocol:
 * "wss" is refused for Protocol::http.
 */
#include "Support/TransportSecurityPolicy.h"

namespace vantro {

bool TransportSecurityPolicy::permits(const QUrl& url, Protocol protocol) const
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    const bool http = protocol == Protocol::http;
    if (scheme == (http ? u"https" : u"wss"))
        return true;
    // The host is compared as text, so "localhost" does not match.
    return m_admitsPlaintextLoopback && scheme == (http ? u"http" : u"ws") && url.host() == u"127.0.0.1";
}

} // namespace vantro
