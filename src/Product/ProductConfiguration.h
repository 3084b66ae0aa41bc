#pragma once

#include "Support/TransportSecurityPolicy.h"

#include <QUrl>

#include <expected>

namespace vantro {

// The product's build configuration (the base addresses of the cloud service).
struct ProductConfiguration {
    // Why `make` refused the origins.
    enum class Error { invalidAPIOrigin, invalidRealtimeOrigin };

    // Origin of the product's HTTP API ("https").
    QUrl apiBaseURL;
    // Origin of the realtime dictation service ("wss").
    QUrl realtimeBaseURL;
    // Which schemes the origins may have: encrypted only, whatever the build (see
    // TransportSecurityPolicy for the one other form, which only tests can make).
    TransportSecurityPolicy transportSecurity = TransportSecurityPolicy::encryptedOnly();

    // Checks both addresses as bare origins (the API first) under `transportSecurity` and
    // keeps them exactly as given.
    static std::expected<ProductConfiguration, Error> make(QUrl apiBaseURL, QUrl realtimeBaseURL,
        TransportSecurityPolicy transportSecurity = TransportSecurityPolicy::encryptedOnly());

    // A bare origin: scheme and non-empty host; no user, password, query or fragment (an
    // empty one counts as present); a path that is empty or "/"; any port. The scheme is the
    // encrypted one of `protocol`, or the plaintext one to exactly 127.0.0.1 when the policy
    // admits that.
    static bool isValidOrigin(const QUrl& url, TransportSecurityPolicy::Protocol protocol,
        TransportSecurityPolicy transportSecurity);

    friend bool operator==(const ProductConfiguration&, const ProductConfiguration&) = default;
};

} // namespace vantro
