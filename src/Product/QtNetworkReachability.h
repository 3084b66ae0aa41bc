#pragma once

#include "Product/NetworkReachability.h"

#include <functional>

class QNetworkInformation;

namespace vantro {

// Network reachability from QNetworkInformation (the NetworkManager backend on most
// desktops). Without a backend that reports reachability, isAvailable() is false and
// nothing is ever announced.
//
// Loading the backend loads its plugins and asks the system's network service, which the
// first window should not wait for; so it is loaded on first use: when isAvailable() is first
// asked, or on the event loop's next turn after something starts listening for
// reachabilityRegained(). What it reports from then on is what it would have reported had it
// been loaded at construction.
class QtNetworkReachability final : public NetworkReachability {
    Q_OBJECT

public:
    // Loads the backend that reports reachability and returns it, or nothing when there is none.
    using BackendLoader = std::function<QNetworkInformation*()>;

    explicit QtNetworkReachability(QObject* parent = nullptr);
    // Tests count the loads through their own loader.
    explicit QtNetworkReachability(BackendLoader loader, QObject* parent = nullptr);

    bool isAvailable() const override;

    // Qt's own loader (QNetworkInformation::loadBackendByFeatures for reachability).
    static QNetworkInformation* loadReachabilityBackend();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void start();

    BackendLoader m_loader;
    bool m_started = false;
    bool m_startQueued = false;
    bool m_available = false;
    bool m_online = false;
};

} // namespace vantro
