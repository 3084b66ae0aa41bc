#pragma once

#include "API/DeferredTLSConfiguration.h"
#include "API/HttpFields.h"

namespace vantro {

// What the caller may choose of the billing service's network session. The service fixes the
// rest itself (time-outs, no cookies, no cache, no redirects, verified TLS) and drops any
// additional header named "Authorization", "Cookie" or "Cache-Control".
struct BillingSessionConfiguration {
    // Peer verification is forced on whatever this says; tests pass their own CA here. Left
    // alone, the system's default, read when the first request is sent.
    DeferredTLSConfiguration sslConfiguration;
    // Sent with every request that does not set the field itself.
    HttpFields additionalHeaders;
};

} // namespace vantro
