#pragma once

#include "Product/ProductBillingControlling.h"

#include <QObject>

#include <memory>

namespace vantro {

class BillingCoordinator;

// The runtime's handle on the billing coordinator: its refreshes and its clearing, and one
// change handler called after any of its published values changed.
class BillingCoordinatorControl final : public ProductBillingControlling {
public:
    explicit BillingCoordinatorControl(std::shared_ptr<BillingCoordinator> coordinator);
    ~BillingCoordinatorControl() override;

    QCoro::Task<> refresh() override;
    QCoro::Task<> refreshMembershipContext() override;
    QCoro::Task<> refreshUsage() override;
    void clearSensitiveState() override;
    void setChangeHandler(std::function<void()> handler) override;

    const std::shared_ptr<BillingCoordinator>& coordinator() const { return m_coordinator; }

private:
    const std::shared_ptr<BillingCoordinator> m_coordinator;
    // Owns the connections of the change handler.
    QObject m_observer;
};

} // namespace vantro
