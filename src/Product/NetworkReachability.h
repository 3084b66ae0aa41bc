#pragma once

#include <QObject>

namespace vantro {

// Tells when the network comes back, so work that failed for want of it can run again.
// Main thread.
class NetworkReachability : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~NetworkReachability() override = default;

    // Whether this source can tell anything at all (a backend exists).
    virtual bool isAvailable() const = 0;

Q_SIGNALS:
    // The network went from offline (or unknown) to online.
    void reachabilityRegained();
};

} // namespace vantro
