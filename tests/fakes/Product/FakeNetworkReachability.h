#pragma once

#include "Product/NetworkReachability.h"

namespace vantro::test {

// Reachability that a test announces by hand.
class FakeNetworkReachability final : public NetworkReachability {
    Q_OBJECT

public:
    bool isAvailable() const override { return true; }
    void regain() { Q_EMIT reachabilityRegained(); }
    // How many connections wait for the network to come back: a real source loads its backend
    // once there is one.
    int listeners() const { return receivers(SIGNAL(reachabilityRegained())); }
};

} // namespace vantro::test
