#pragma once

#include "Billing/BillingCoordinator.h"

namespace vantro {

// The part of BillingCoordinator that loads what the account has: the offer and the status
// (each fetched on its own, a newer status request overruling an older one) and, once per
// generation, the account's current order.
class BillingMembershipRefresh {
public:
    explicit BillingMembershipRefresh(BillingCoordinator& billing);

    // Fetches offer and status again (joins a refresh under way).
    QCoro::Task<> refresh();
    // Fetches the status only.
    QCoro::Task<> refreshUsage();
    // After a paid order: the status that should now show the membership.
    QCoro::Task<> refreshStatusAfterPayment(quint64 generation, std::stop_token token);
    // Looks up the account's current order unless it is known for this generation.
    QCoro::Task<> discoverCurrentOrderIfNeeded(quint64 generation, std::stop_token token);

    bool currentOrderWasDiscovered() const { return m_currentOrderWasDiscovered; }
    bool currentOrderRediscoveryRequested() const { return m_currentOrderRediscoveryRequested; }
    // A creation was refused for a pending order the client does not know.
    void requestCurrentOrderRediscovery() { m_currentOrderRediscoveryRequested = true; }

    // Cancels its tasks; with `forget` also drops them and what it discovered.
    void cancel(bool forget);

private:
    using Self = BillingCoordinator::Self;
    using StatusResult = Attempt<BillingStatus>;

    QCoro::Task<> performRefresh(quint64 generation, std::stop_token token);
    QCoro::Task<> refreshOffer(quint64 generation, std::stop_token token);
    QCoro::Task<> refreshStatus(quint64 generation, quint64 request, std::stop_token token);
    void applyStatusResult(
        const StatusResult& result, quint64 generation, quint64 request, const std::stop_token& token);
    QCoro::Task<> performDiscovery(quint64 generation, std::stop_token token);

    BillingCoordinator& m_billing;
    quint64 m_statusRequestGeneration = 0;
    bool m_currentOrderWasDiscovered = false;
    // Set when a creation was refused for a pending order the client does not know: the next
    // discovery fetches the current order again even though one was discovered already.
    bool m_currentOrderRediscoveryRequested = false;
    Task<> m_refreshTask;
    Task<> m_orderDiscoveryTask;
};

} // namespace vantro
