#pragma once

#include "Billing/BillingOffer.h"
#include "Billing/BillingOrder.h"
#include "Billing/BillingOrderID.h"
#include "Billing/BillingStatus.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>

namespace vantro {

// How everything above the network reaches the cloud billing service. Every call throws a
// BillingServiceError, or CancellationError when `token` stopped first. The caller chooses
// the idempotency keys.
class BillingServing {
public:
    virtual ~BillingServing() = default;

    virtual QCoro::Task<BillingOffer> fetchOffer(std::stop_token token = {}) = 0;
    virtual QCoro::Task<BillingStatus> fetchStatus(std::stop_token token = {}) = 0;
    // The order the service created for this key.
    virtual QCoro::Task<BillingOrder> createOrder(QString idempotencyKey, std::stop_token token = {}) = 0;
    // Always the order with the identifier asked for.
    virtual QCoro::Task<BillingOrder> fetchOrder(BillingOrderID id, std::stop_token token = {}) = 0;
    // No value when the account has no current order.
    virtual QCoro::Task<std::optional<BillingOrder>> fetchCurrentOrder(std::stop_token token = {}) = 0;
    // The order with a newly issued payment link.
    virtual QCoro::Task<BillingOrder> recoverOrder(
        BillingOrderID id, QString idempotencyKey, std::stop_token token = {})
        = 0;
};

} // namespace vantro
