#pragma once

#include "CustomAI/CustomAITransportPolicy.h"

namespace vantro {

// The only maker of a custom-AI transport policy with hosts, a trusted authority and
// loopback routes of a test's choosing. It lives in the test support library, compiled only
// with the test-only build switch, so no product binary can make one.
class CustomAITestTransportPolicy {
public:
    // `loopbackRoutes` sends requests for a host to 127.0.0.1 at the given port (its TLS
    // certificate must name 127.0.0.1). An empty `tls` is the process's default, read on first use
    // as in the product.
    static CustomAITransportPolicy make(QSet<QString> approvedHosts, DeferredTLSConfiguration tls,
        QHash<QString, quint16> loopbackRoutes = {});
};

} // namespace vantro
