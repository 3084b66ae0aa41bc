#pragma once

#include "API/DeferredTLSConfiguration.h"

#include <QHash>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

namespace vantro {

class CustomAITestTransportPolicy;

// Where custom-AI traffic may go and whom it trusts. The product can make only one policy:
// the six provider hosts, reached where their names resolve, verified against the system's
// certificate authorities, read when the first request asks for them. The other form, whose
// hosts, trusted authority and loopback routes a test chooses, is made only by
// CustomAITestTransportPolicy, which is declared here but defined in the test support library
// under the test-only build switch, so a release binary has no way to add a host while every
// build compiles the same code.
class CustomAITransportPolicy {
public:
    static CustomAITransportPolicy production();

    // Exact, case-sensitive host match.
    bool approves(const QString& host) const { return m_approvedHosts.contains(host); }
    const QSet<QString>& approvedHosts() const { return m_approvedHosts; }
    // What connections are made with; the peer is always verified.
    QSslConfiguration tls() const;
    // The address the connection goes to: `url` itself, or for a host a test routed, the
    // same path on 127.0.0.1 at the routed port.
    QUrl connectionURL(const QUrl& url) const;

private:
    friend class CustomAITestTransportPolicy;
    CustomAITransportPolicy(
        QSet<QString> approvedHosts, DeferredTLSConfiguration tls, QHash<QString, quint16> loopbackRoutes);

    QSet<QString> m_approvedHosts;
    DeferredTLSConfiguration m_tls;
    QHash<QString, quint16> m_loopbackRoutes;
};

} // namespace vantro
