#pragma once

#include "Support/TransportSecurityPolicy.h"

#include <QUrl>

namespace vantro {

// The product's build configuration (the base addresses of the cloud service).
struct ProductConfiguration {
    // Origin of the realtime dictation service ("wss").
    QUrl realtimeBaseURL;
    // Which schemes the origins may have: encrypted only, whatever the build (see
    // TransportSecurityPolicy for the one other form, which only tests can make).
    TransportSecurityPolicy transportSecurity = TransportSecurityPolicy::encryptedOnly();

    friend bool operator==(const ProductConfiguration&, const ProductConfiguration&) = default;
};

} // namespace vantro
