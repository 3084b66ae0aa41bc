#pragma once

#include "Billing/BillingCoordinator.h"

namespace vantro {

// The part of BillingCoordinator that follows a known order: synchronisation on demand,
// polling while the payment dialog is open and for a while after it was closed, and the
// recovery of a lapsed QR code under a kept idempotency key.
class BillingOrderFollowUp {
public:
    BillingOrderFollowUp(BillingCoordinator& billing, BillingCoordinator::Now now,
        BillingCoordinator::PollingSleep pollingSleep);

    QCoro::Task<> synchronizeKnownOrder(bool showProgress);
    void startPolling(std::optional<QDateTime> until, quint64 generation);
    void closePayment();
    QCoro::Task<> handlePaymentInlineAction();

    // Cancels its tasks; with `forget` also drops them and the kept idempotency key.
    void cancel(bool forget);

private:
    using Self = BillingCoordinator::Self;

    QCoro::Task<> performSynchronizeKnownOrder(quint64 generation, bool showProgress, std::stop_token token);
    static QCoro::Task<> poll(
        Self self, std::optional<QDateTime> until, quint64 generation, std::stop_token token);
    QCoro::Task<> recoverKnownOrder(BillingOrderID id, quint64 generation);
    QCoro::Task<> performRecovery(BillingOrderID id, QString key, quint64 generation, std::stop_token token);
    bool knownOrderHasValidCodeURL() const;

    BillingCoordinator& m_billing;
    BillingCoordinator::Now m_now;
    BillingCoordinator::PollingSleep m_pollingSleep;
    std::optional<QString> m_pendingRecoveryIdempotencyKey;
    Task<> m_synchronizationTask;
    Task<> m_recoveryTask;
    Task<> m_pollingTask;
};

} // namespace vantro
