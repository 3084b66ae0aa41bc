#pragma once

#include "Product/NetworkReachability.h"

namespace vantro {

// Network reachability from QNetworkInformation (the NetworkManager backend on most
// desktops). Without a backend that reports reachability, isAvailable() is false and
// nothing is ever announced.
class QtNetworkReachability final : public NetworkReachability {
    Q_OBJECT

public:
    explicit QtNetworkReachability(QObject* parent = nullptr);

    bool isAvailable() const override { return m_available; }

private:
    bool m_available = false;
    bool m_online = false;
};

} // namespace vantro
