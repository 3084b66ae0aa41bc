#include "Billing/BillingPurchaseFlow.h"

#include "Billing/BillingMembershipRefresh.h"
#include "Billing/BillingOrderFollowUp.h"

namespace vantro {

BillingPurchaseFlow::BillingPurchaseFlow(BillingCoordinator& billing)
    : m_billing(billing)
{
}

void BillingPurchaseFlow::cancel(bool forget)
{
    m_purchaseTask.cancel();
    if (!forget)
        return;
    m_purchaseTask = Task<>();
    m_pendingCreateIdempotencyKey.reset();
}

QCoro::Task<> BillingPurchaseFlow::beginPurchase()
{
    co_await m_billing.runShared(m_purchaseTask, m_billing.m_sessionGeneration,
        [this, generation = m_billing.m_sessionGeneration](
            std::stop_token token) { return performBeginPurchase(generation, std::move(token)); });
}

QCoro::Task<> BillingPurchaseFlow::performBeginPurchase(quint64 generation, std::stop_token token)
{
    BillingCoordinator& billing = m_billing;
    const Self self(&billing);
    if (!BillingCoordinator::passes(self, generation, token))
        co_return;
    // Offer and status first; a failed refresh has set its error slot.
    if (!billing.m_offer || !billing.m_status) {
        co_await billing.refresh();
        if (!BillingCoordinator::passes(self, generation, token) || !billing.m_offer || !billing.m_status)
            co_return;
    }
    // A current membership is shown by the membership screen; nothing to buy.
    if (billing.m_status->showsCurrentMembership())
        co_return;
    billing.setOperationError(std::nullopt);
    BillingMembershipRefresh& refresh = *billing.m_refresh;
    const bool pendingOrderWasKnown = refresh.currentOrderWasDiscovered() && billing.m_order
        && billing.m_order->state == BillingOrderState::pending;
    // Never create an order before the account's current order has been fetched.
    co_await refresh.discoverCurrentOrderIfNeeded(generation, token);
    if (!BillingCoordinator::passes(self, generation, token))
        co_return;
    // The look-up failed: the dialog opens on the unconfirmed state, and nothing is created
    // (also while a pending order the service reported is still unseen).
    if (!refresh.currentOrderWasDiscovered() || refresh.currentOrderRediscoveryRequested()) {
        billing.setIsPaymentPresented(true);
        co_return;
    }
    // A pending order known from before is fetched again first, with progress shown.
    if (pendingOrderWasKnown) {
        co_await billing.synchronizeKnownOrder(true);
        if (!BillingCoordinator::passes(self, generation, token))
            co_return;
    }
    // From here to the creation nothing suspends, so what is tested still holds when the
    // creation starts.
    if (!mayCreateOrder(generation))
        co_return;
    co_await createOrder(generation, token);
}

bool BillingPurchaseFlow::mayCreateOrder(quint64 generation)
{
    const BillingCoordinator& billing = m_billing;
    const std::optional<BillingOrder>& order = billing.m_order;
    const std::optional<BillingStatus>& status = billing.m_status;
    if (status && status->showsCurrentMembership()) {
        normalizePaymentStateAfterPurchaseWasBlocked();
        return false;
    }
    // Paid, but the membership is not confirmed yet.
    if (order && order->state == BillingOrderState::paid
        && billing.m_paymentState == BillingPaymentState::membershipSyncPending) {
        m_billing.setIsPaymentPresented(true);
        return false;
    }
    // A pending order is shown and followed while the dialog is open.
    if (order && order->state == BillingOrderState::pending) {
        m_billing.setIsPaymentPresented(true);
        m_billing.m_followUp->startPolling(std::nullopt, generation);
        return false;
    }
    if (!status || !status->purchaseAllowed) {
        normalizePaymentStateAfterPurchaseWasBlocked();
        return false;
    }
    // A payment that needs manual handling is shown, never paid again.
    if (order && order->state == BillingOrderState::paymentException) {
        m_billing.setIsPaymentPresented(true);
        return false;
    }
    const std::optional<BillingOffer>& offer = billing.m_offer;
    if (billing.m_isRefreshing || billing.m_offerError || billing.m_statusError || !offer
        || !offer->purchasable || offer->amountMinorUnits < 1
        || status->state == BillingEntitlementState::unavailable) {
        normalizePaymentStateAfterPurchaseWasBlocked();
        return false;
    }
    return true;
}

QCoro::Task<> BillingPurchaseFlow::createOrder(quint64 generation, std::stop_token token)
{
    BillingCoordinator& billing = m_billing;
    const Self self(&billing);
    // The key survives failures, so a retry repeats the same creation.
    billing.setPaymentState(BillingPaymentState::loading);
    if (!m_pendingCreateIdempotencyKey)
        m_pendingCreateIdempotencyKey = billing.m_makeIdempotencyKey();
    const QString key = *m_pendingCreateIdempotencyKey;
    const std::shared_ptr<BillingServing> service = billing.m_service;
    QCoro::Task<Attempt<BillingOrder>> creating = attempt(service->createOrder(key, token));
    const Attempt<BillingOrder> attempted = co_await std::move(creating);
    if (!self)
        co_return;
    if (attempted.failed()) {
        const std::optional<BillingServiceError> failure = billing.handle(
            attempted.error(), generation, BillingCoordinator::ErrorSource::operation, token);
        if (!failure || failure->isSignInError())
            co_return;
        billing.setPaymentState(BillingPaymentState::unavailable);
        if (!billing.m_order)
            billing.setIsPaymentPresented(false);
        if (failure->code() == BillingServiceError::Code::orderPendingUnknown) {
            billing.m_refresh->requestCurrentOrderRediscovery();
            co_await followUnknownPendingOrder(generation, token);
        }
        co_return;
    }
    // Created: shown, then confirmed (paid) or followed (pending).
    if (!BillingCoordinator::passes(self, generation, token))
        co_return;
    const BillingOrder created = attempted.value();
    m_pendingCreateIdempotencyKey.reset();
    billing.apply(created);
    billing.setIsPaymentPresented(true);
    if (created.state == BillingOrderState::paid) {
        co_await billing.m_refresh->refreshStatusAfterPayment(generation, token);
    } else if (BillingCoordinator::passes(self, generation, token)
        && created.state == BillingOrderState::pending) {
        billing.m_followUp->startPolling(std::nullopt, generation);
    }
}

QCoro::Task<> BillingPurchaseFlow::followUnknownPendingOrder(quint64 generation, std::stop_token token)
{
    BillingCoordinator& billing = m_billing;
    const Self self(&billing);
    co_await billing.m_refresh->discoverCurrentOrderIfNeeded(generation, token);
    if (!BillingCoordinator::passes(self, generation, token))
        co_return;
    if (billing.m_order && billing.m_order->state == BillingOrderState::pending) {
        // The pending order the service told of is known now: show it and follow it.
        billing.setIsPaymentPresented(true);
        billing.m_followUp->startPolling(std::nullopt, generation);
        co_return;
    }
    // Not found (or the look-up failed, and the next refresh of the membership context tries
    // again): the failed creation stays what the dialog and the screen show.
    if (!billing.m_order || billing.m_refresh->currentOrderRediscoveryRequested())
        billing.setPaymentState(BillingPaymentState::unavailable);
}

void BillingPurchaseFlow::normalizePaymentStateAfterPurchaseWasBlocked()
{
    BillingCoordinator& billing = m_billing;
    const bool currentMembership = billing.m_status && billing.m_status->showsCurrentMembership();
    if (!billing.m_order) {
        billing.setPaymentState(BillingPaymentState::idle);
        billing.setIsPaymentPresented(false);
        return;
    }
    if (billing.m_order->state == BillingOrderState::paid) {
        billing.setPaymentState(
            currentMembership ? BillingPaymentState::success : BillingPaymentState::membershipSyncPending);
        billing.setIsPaymentPresented(true);
        return;
    }
    billing.setIsPaymentPresented(!currentMembership);
}

} // namespace vantro
