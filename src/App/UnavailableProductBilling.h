#pragma once

#include "Product/ProductBillingControlling.h"

namespace vantro {

// Billing while the product has no billing service: nothing is known or fetched, so every
// refresh ends at once with nothing to show, and clearing has nothing to forget.
class UnavailableProductBilling final : public ProductBillingControlling {
public:
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> refreshMembershipContext() override { co_return; }
    QCoro::Task<> refreshUsage() override { co_return; }
    void clearSensitiveState() override { }
    void setChangeHandler(std::function<void()>) override { }
};

} // namespace vantro
