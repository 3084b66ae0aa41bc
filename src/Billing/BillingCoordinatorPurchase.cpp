// The purchase sequence of BillingCoordinator: show an existing order, follow a pending one,
// do nothing, or create a new order under a kept idempotency key.

#include "Billing/BillingCoordinator.h"

namespace vantro {

QCoro::Task<> BillingCoordinator::beginPurchase()
{
    co_await runShared(&BillingCoordinator::m_purchaseTask, m_sessionGeneration,
        [](BillingCoordinator& coordinator, quint64 generation, std::stop_token token) {
            return coordinator.performBeginPurchase(generation, std::move(token));
        });
}

QCoro::Task<> BillingCoordinator::performBeginPurchase(quint64 generation, std::stop_token token)
{
    const Self self(this);
    if (!passes(self, generation, token))
        co_return;
    // Offer and status first; a failed refresh has set its error slot.
    if (!m_offer || !m_status) {
        co_await refresh();
        if (!passes(self, generation, token) || !m_offer || !m_status)
            co_return;
    }
    // A current membership is shown by the membership screen; nothing to buy.
    if (m_status->showsCurrentMembership())
        co_return;
    setOperationError(std::nullopt);
    const bool pendingOrderWasKnown
        = m_currentOrderWasDiscovered && m_order && m_order->state == BillingOrderState::pending;
    // Never create an order before the account's current order has been fetched.
    co_await discoverCurrentOrderIfNeeded(generation, token);
    if (!passes(self, generation, token))
        co_return;
    // The look-up failed: the dialog opens on the unconfirmed state, and nothing is created
    // (also while a pending order the service reported is still unseen).
    if (!m_currentOrderWasDiscovered || m_currentOrderRediscoveryRequested) {
        setIsPaymentPresented(true);
        co_return;
    }
    // A pending order known from before is fetched again first, with progress shown.
    if (pendingOrderWasKnown) {
        co_await synchronizeKnownOrder(true);
        if (!passes(self, generation, token))
            co_return;
    }
    // From here to the creation nothing suspends, so what is tested still holds when the
    // creation starts.
    if (m_status && m_status->showsCurrentMembership()) {
        normalizePaymentStateAfterPurchaseWasBlocked();
        co_return;
    }
    // Paid, but the membership is not confirmed yet.
    if (m_order && m_order->state == BillingOrderState::paid
        && m_paymentState == BillingPaymentState::membershipSyncPending) {
        setIsPaymentPresented(true);
        co_return;
    }
    // A pending order is shown and followed while the dialog is open.
    if (m_order && m_order->state == BillingOrderState::pending) {
        setIsPaymentPresented(true);
        startPolling(std::nullopt, generation);
        co_return;
    }
    if (!m_status || !m_status->purchaseAllowed) {
        normalizePaymentStateAfterPurchaseWasBlocked();
        co_return;
    }
    // A payment that needs manual handling is shown, never paid again.
    if (m_order && m_order->state == BillingOrderState::paymentException) {
        setIsPaymentPresented(true);
        co_return;
    }
    if (m_isRefreshing || m_offerError || m_statusError || !m_offer || !m_offer->purchasable
        || m_offer->amountMinorUnits < 1 || m_status->state == BillingEntitlementState::unavailable) {
        normalizePaymentStateAfterPurchaseWasBlocked();
        co_return;
    }
    // The key survives failures, so a retry repeats the same creation.
    setPaymentState(BillingPaymentState::loading);
    if (!m_pendingCreateIdempotencyKey)
        m_pendingCreateIdempotencyKey = m_makeIdempotencyKey();
    const QString key = *m_pendingCreateIdempotencyKey;
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<Attempt<BillingOrder>> creating = attempt(service->createOrder(key, token));
    const Attempt<BillingOrder> attempted = co_await std::move(creating);
    if (!self)
        co_return;
    if (attempted.failed()) {
        const std::optional<BillingServiceError> failure
            = handle(attempted.error(), generation, ErrorSource::operation, token);
        if (!failure || failure->isSignInError())
            co_return;
        setPaymentState(BillingPaymentState::unavailable);
        if (!m_order)
            setIsPaymentPresented(false);
        if (failure->code() == BillingServiceError::Code::orderPendingUnknown) {
            m_currentOrderRediscoveryRequested = true;
            co_await followUnknownPendingOrder(generation, token);
        }
        co_return;
    }
    // Created: shown, then confirmed (paid) or followed (pending).
    if (!passes(self, generation, token))
        co_return;
    const BillingOrder created = attempted.value();
    m_pendingCreateIdempotencyKey.reset();
    apply(created);
    setIsPaymentPresented(true);
    if (created.state == BillingOrderState::paid) {
        co_await refreshStatusAfterPayment(generation, token);
    } else if (passes(self, generation, token) && created.state == BillingOrderState::pending) {
        startPolling(std::nullopt, generation);
    }
}

QCoro::Task<> BillingCoordinator::followUnknownPendingOrder(quint64 generation, std::stop_token token)
{
    const Self self(this);
    co_await discoverCurrentOrderIfNeeded(generation, token);
    if (!passes(self, generation, token))
        co_return;
    if (m_order && m_order->state == BillingOrderState::pending) {
        // The pending order the service told of is known now: show it and follow it.
        setIsPaymentPresented(true);
        startPolling(std::nullopt, generation);
        co_return;
    }
    // Not found (or the look-up failed, and the next refresh of the membership context tries
    // again): the failed creation stays what the dialog and the screen show.
    if (!m_order || m_currentOrderRediscoveryRequested)
        setPaymentState(BillingPaymentState::unavailable);
}

void BillingCoordinator::apply(const BillingOrder& order)
{
    // An order that has left the pending state never returns to it here.
    if (m_order && m_order->id.rawValue() == order.id.rawValue()
        && m_order->state != BillingOrderState::pending && order.state == BillingOrderState::pending)
        return;
    setOrderSynchronizationError(std::nullopt);
    if (order.state == BillingOrderState::pending) {
        setOrder(order);
        setPaymentState(order.codeURL ? BillingPaymentState::qrReady : BillingPaymentState::unconfirmed);
        return;
    }
    // The payment link and the payment details stay in memory only while the order is pending.
    BillingOrder reduced = order;
    reduced.codeURL.reset();
    reduced.codeURLRecoveryAvailableAt.reset();
    reduced.paidAt.reset();
    reduced.paidAmountMinorUnits.reset();
    setOrder(reduced);
    setBackgroundFollowUpUntil(std::nullopt);
    switch (order.state) {
    case BillingOrderState::paid:
        setPaymentState(BillingPaymentState::activatingMembership);
        break;
    case BillingOrderState::expired:
        setPaymentState(BillingPaymentState::expired);
        break;
    case BillingOrderState::paymentException:
        setPaymentState(BillingPaymentState::paymentException);
        break;
    case BillingOrderState::refunded:
    case BillingOrderState::pending:
        setPaymentState(BillingPaymentState::unavailable);
        break;
    }
}

void BillingCoordinator::normalizePaymentStateAfterPurchaseWasBlocked()
{
    const bool currentMembership = m_status && m_status->showsCurrentMembership();
    if (!m_order) {
        setPaymentState(BillingPaymentState::idle);
        setIsPaymentPresented(false);
        return;
    }
    if (m_order->state == BillingOrderState::paid) {
        setPaymentState(
            currentMembership ? BillingPaymentState::success : BillingPaymentState::membershipSyncPending);
        setIsPaymentPresented(true);
        return;
    }
    setIsPaymentPresented(!currentMembership);
}

QCoro::Task<> BillingCoordinator::refreshStatusAfterPayment(quint64 generation, std::stop_token token)
{
    const Self self(this);
    if (!passes(self, generation, token))
        co_return;
    setPaymentState(BillingPaymentState::activatingMembership);
    const quint64 request = ++m_statusRequestGeneration;
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<StatusResult> fetching = attempt(service->fetchStatus(token));
    const StatusResult result = co_await std::move(fetching);
    if (!self)
        co_return;
    applyStatusResult(result, generation, request, token);
}

} // namespace vantro
