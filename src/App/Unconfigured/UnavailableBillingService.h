#pragma once

#include "Billing/BillingServing.h"

namespace vantro {

// Stands in for the cloud billing service when the product configuration was refused:
// every call fails with contractUnavailable at once and does nothing else.
class UnavailableBillingService final : public BillingServing {
public:
    QCoro::Task<BillingOffer> fetchOffer(std::stop_token token = {}) override;
    QCoro::Task<BillingStatus> fetchStatus(std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> createOrder(QString idempotencyKey, std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> fetchOrder(BillingOrderID id, std::stop_token token = {}) override;
    QCoro::Task<std::optional<BillingOrder>> fetchCurrentOrder(std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> recoverOrder(
        BillingOrderID id, QString idempotencyKey, std::stop_token token = {}) override;
};

} // namespace vantro
