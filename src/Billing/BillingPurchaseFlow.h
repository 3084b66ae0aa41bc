#pragma once

#include "Billing/BillingCoordinator.h"

namespace vantro {

// The part of BillingCoordinator that runs the purchase sequence: show an existing order,
// follow a pending one, do nothing, or create a new order under a kept idempotency key.
class BillingPurchaseFlow {
public:
    explicit BillingPurchaseFlow(BillingCoordinator& billing);

    // Joins a purchase under way or starts one.
    QCoro::Task<> beginPurchase();

    // Cancels its task; with `forget` also drops it and the kept idempotency key.
    void cancel(bool forget);

private:
    using Self = BillingCoordinator::Self;

    QCoro::Task<> performBeginPurchase(quint64 generation, std::stop_token token);
    // Decides, without suspending, what the purchase shows instead of a new order; true when
    // a new order is to be created.
    bool mayCreateOrder(quint64 generation);
    QCoro::Task<> createOrder(quint64 generation, std::stop_token token);
    QCoro::Task<> followUnknownPendingOrder(quint64 generation, std::stop_token token);
    void normalizePaymentStateAfterPurchaseWasBlocked();

    BillingCoordinator& m_billing;
    std::optional<QString> m_pendingCreateIdempotencyKey;
    Task<> m_purchaseTask;
};

} // namespace vantro
