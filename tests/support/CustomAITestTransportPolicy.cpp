/*
 * Builds a transport policy from the hosts, TLS configuration and loopback routes a test passes
 * in, handing all three to the CustomAITransportPolicy constructor.
 */
#include "support/CustomAITestTransportPolicy.h"

#ifndef VANTRO_TESTING
#error "the custom-AI test transport policy exists only in builds with the test-only switch"
#endif

namespace vantro {

CustomAITransportPolicy CustomAITestTransportPolicy::make(
    QSet<QString> approvedHosts, DeferredTLSConfiguration tls, QHash<QString, quint16> loopbackRoutes)
{
    return CustomAITransportPolicy(std::move(approvedHosts), std::move(tls), std::move(loopbackRoutes));
}

} // namespace vantro
