#pragma once

#include <QUrl>

namespace vantro {

// The product's build configuration (the base addresses of the cloud service).
struct ProductConfiguration {
    // Origin of the realtime dictation service ("wss").
    QUrl realtimeBaseURL;
#if VANTRO_TESTING
    // Permits an unencrypted connection to 127.0.0.1 only. Test builds only: a release
    // build has no way to reach a "ws" address.
    bool allowsInsecureLoopbackForTesting = false;
#endif

    friend bool operator==(const ProductConfiguration&, const ProductConfiguration&) = default;
};

} // namespace vantro
