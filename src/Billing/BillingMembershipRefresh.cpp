/*
 * Loads the offer, the status and the current order from the billing service and stores the
 * results in the coordinator through its setters. A full refresh runs the offer and status fetches
 * side by side, while the other status paths fetch the status alone. Each status fetch takes a
 * number from one shared counter and ends in applyStatusResult, which drops the answer once a
 * higher number has been issued. Session generation and stop token are checked after the fetches,
 * so a late answer does not reach a newer session. Discovery sets its flag only on success, which
 * lets a failed lookup be repeated.
 */
#include "Billing/BillingMembershipRefresh.h"

#include "Support/Spawn.h"

namespace vantro {

BillingMembershipRefresh::BillingMembershipRefresh(BillingCoordinator& billing)
    : m_billing(billing)
{
}

void BillingMembershipRefresh::cancel(bool forget)
{
    // Without `forget` the handles and discovery flags stay, so an order lookup that already
    // succeeded is not repeated.
    for (Task<>* task : { &m_refreshTask, &m_orderDiscoveryTask }) {
        task->cancel();
        if (forget)
            *task = Task<>();
    }
    if (!forget)
        return;
    // The status request counter is deliberately absent from this reset: it only ever rises, so an
    // old answer can never match the number of a later request.
    m_currentOrderWasDiscovered = false;
    m_currentOrderRediscoveryRequested = false;
}

// --- offer and status ----------------------------------------------------------------------

QCoro::Task<> BillingMembershipRefresh::refresh()
{
    // The generation is read when refresh is called, and the lambda hands it on by value, so the
    // work stays tied to the session in which it was asked for.
    co_await m_billing.runShared(m_refreshTask, m_billing.m_sessionGeneration,
        [this, generation = m_billing.m_sessionGeneration](
            std::stop_token token) { return performRefresh(generation, std::move(token)); });
}

QCoro::Task<> BillingMembershipRefresh::performRefresh(quint64 generation, std::stop_token token)
{
    const Self self(&m_billing);
    if (!BillingCoordinator::passes(self, generation, token))
        co_return;
    m_billing.setIsRefreshing(true);
    m_billing.setOperationError(std::nullopt);
    m_billing.setOrderSynchronizationError(std::nullopt);
    // Taken before the fetch starts. If this refresh holds 4 and refreshUsage then takes 5, the
    // answer to 4 is ignored even when it arrives last. The offer fetch has no such number.
    const quint64 request = ++m_statusRequestGeneration;

    const Task<> offerTask = spawn([self, generation](std::stop_token childToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> running = self->m_refresh->refreshOffer(generation, std::move(childToken));
        co_await std::move(running);
    });
    const Task<> statusTask = spawn([self, generation, request](std::stop_token childToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> running = self->m_refresh->refreshStatus(generation, request, std::move(childToken));
        co_await std::move(running);
    });
    // Cancelling the refresh cancels both fetches.
    const std::stop_callback cancelChildren(token, [offerTask, statusTask] {
        // A std::stop_callback runs at once when the stop was requested before its construction,
        // so a cancellation that comes while the two tasks are being spawned still reaches them.
        offerTask.cancel();
        statusTask.cancel();
    });
    // Both tasks are already running, so the order of the waits does not matter; the refreshing
    // flag may fall only after both have ended.
    co_await BillingCoordinator::awaitQuietly(offerTask);
    co_await BillingCoordinator::awaitQuietly(statusTask);
    // A refresh that was cancelled or belongs to an earlier session writes nothing here, so it
    // cannot clear a flag that a later refresh has set.
    if (BillingCoordinator::passes(self, generation, token))
        m_billing.setIsRefreshing(false);
}

QCoro::Task<> BillingMembershipRefresh::refreshOffer(quint64 generation, std::stop_token token)
{
    const Self self(&m_billing);
    // The local shared_ptr keeps the service alive across the suspension, even if the coordinator
    // lets go of it meanwhile.
    const std::shared_ptr<BillingServing> service = m_billing.m_service;
    QCoro::Task<Attempt<BillingOffer>> fetching = attempt(
        service->fetchOffer(token), [&] { return BillingCoordinator::passes(self, generation, token); });
    const Attempt<BillingOffer> fetched = co_await std::move(fetching);
    if (fetched.stale())
        co_return;
    if (fetched.failed()) {
        m_billing.handle(fetched.error(), generation, BillingCoordinator::ErrorSource::offer, token);
        co_return;
    }
    m_billing.setOffer(fetched.value());
    m_billing.setOfferError(std::nullopt);
}

QCoro::Task<> BillingMembershipRefresh::refreshStatus(
    quint64 generation, quint64 request, std::stop_token token)
{
    const Self self(&m_billing);
    const std::shared_ptr<BillingServing> service = m_billing.m_service;
    // No staleness predicate is passed here, unlike in refreshOffer: applyStatusResult does those
    // checks together with the request number.
    QCoro::Task<StatusResult> fetching = attempt(service->fetchStatus(token));
    const StatusResult result = co_await std::move(fetching);
    if (!self)
        co_return;
    applyStatusResult(result, generation, request, token);
}

QCoro::Task<> BillingMembershipRefresh::refreshUsage()
{
    const quint64 request = ++m_statusRequestGeneration;
    // An empty std::stop_token never reports a stop, so only a session change or a newer status
    // request can discard this answer.
    co_await refreshStatus(m_billing.m_sessionGeneration, request, {});
}

QCoro::Task<> BillingMembershipRefresh::refreshStatusAfterPayment(quint64 generation, std::stop_token token)
{
    if (!BillingCoordinator::passes(Self(&m_billing), generation, token))
        co_return;
    // Must be set before the fetch: applyStatusResult moves the payment on only from
    // activatingMembership or membershipSyncPending.
    m_billing.setPaymentState(BillingPaymentState::activatingMembership);
    const quint64 request = ++m_statusRequestGeneration;
    co_await refreshStatus(generation, request, std::move(token));
}

void BillingMembershipRefresh::applyStatusResult(
    const StatusResult& result, quint64 generation, quint64 request, const std::stop_token& token)
{
    if (!BillingCoordinator::passes(Self(&m_billing), generation, token))
        return;
    // A newer status request has started since: its answer counts, not this one.
    if (m_statusRequestGeneration != request)
        return;
    const bool paidOrderKnown = m_billing.m_order && m_billing.m_order->state == BillingOrderState::paid;
    if (result.failed()) {
        const std::optional<BillingServiceError> failure
            = m_billing.handle(result.error(), generation, BillingCoordinator::ErrorSource::status, token);
        // Sign-in failures, and those for which handle returns nothing, leave the payment state
        // untouched. Other failures move a paid order from activatingMembership to
        // membershipSyncPending.
        if (!failure || failure->isSignInError())
            return;
        if (paidOrderKnown && m_billing.m_paymentState == BillingPaymentState::activatingMembership)
            m_billing.setPaymentState(BillingPaymentState::membershipSyncPending);
        return;
    }
    const BillingStatus& status = result.value();
    m_billing.setStatus(status);
    m_billing.setStatusError(std::nullopt);
    // Accepting membershipSyncPending lets any later status fetch complete the payment. If the
    // fetch after payment fails, the state waits there, and a subsequent refreshUsage whose status
    // shows the membership turns it into success. In other payment states a status only updates
    // the allowance.
    if (paidOrderKnown
        && (m_billing.m_paymentState == BillingPaymentState::activatingMembership
            || m_billing.m_paymentState == BillingPaymentState::membershipSyncPending)) {
        m_billing.setPaymentState(status.showsCurrentMembership()
                ? BillingPaymentState::success
                : BillingPaymentState::membershipSyncPending);
    }
}

// --- current-order discovery ---------------------------------------------------------------

QCoro::Task<> BillingMembershipRefresh::discoverCurrentOrderIfNeeded(
    quint64 generation, std::stop_token token)
{
    if (!BillingCoordinator::passes(Self(&m_billing), generation, token))
        co_return;
    if (m_currentOrderWasDiscovered && !m_currentOrderRediscoveryRequested)
        co_return;
    // A second caller waits for the lookup under way and does not set the payment state again.
    if (BillingCoordinator::isRunning(m_orderDiscoveryTask)) {
        co_await BillingCoordinator::awaitQuietly(m_orderDiscoveryTask);
        co_return;
    }
    m_billing.setPaymentState(BillingPaymentState::synchronizing);
    co_await m_billing.runShared(
        m_orderDiscoveryTask, generation, [this, generation](std::stop_token taskToken) {
            return performDiscovery(generation, std::move(taskToken));
        });
}

QCoro::Task<> BillingMembershipRefresh::performDiscovery(quint64 generation, std::stop_token token)
{
    const Self self(&m_billing);
    const std::shared_ptr<BillingServing> service = m_billing.m_service;
    QCoro::Task<Attempt<std::optional<BillingOrder>>> fetching = attempt(service->fetchCurrentOrder(token),
        [&] { return BillingCoordinator::passes(self, generation, token); });
    const Attempt<std::optional<BillingOrder>> attempted = co_await std::move(fetching);
    if (attempted.stale())
        co_return;
    if (attempted.failed()) {
        if (!m_billing.recordOrderFailure(attempted.error(), generation, token))
            co_return;
        // Not discovered: the next refresh of the membership context or purchase tries again.
        m_billing.setPaymentState(BillingPaymentState::unconfirmed);
        co_return;
    }
    // Finding no order is also a successful answer. The flag below is then set as well, so
    // BillingOrderFollowUp::synchronizeKnownOrder no longer turns to beginPurchase for want of a
    // discovery.
    if (const std::optional<BillingOrder>& found = attempted.value())
        m_billing.apply(*found);
    else
        m_billing.setOrderSynchronizationError(std::nullopt);
    m_currentOrderWasDiscovered = true;
    m_currentOrderRediscoveryRequested = false;
}

} // namespace vantro
