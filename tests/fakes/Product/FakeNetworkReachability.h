#pragma once

#include "Product/NetworkReachability.h"

namespace vantro::test {

// Reachability that a test announces by hand.
class FakeNetworkReachability final : public NetworkReachability {
    Q_OBJECT

public:
    bool isAvailable() const override { return true; }
    void regain() { Q_EMIT reachabilityRegained(); }
};

} // namespace vantro::test
