/*
 * Follows a payment order once it is known: fetches it on request, polls it while it is pending
 * and asks the service to recover a missing payment link. Fetched and recovered orders go through
 * the coordinator's apply, and a paid one leads on to the status fetch in
 * BillingMembershipRefresh. The polling loop repeats synchronizeKnownOrder, which waits for a
 * running recovery instead of fetching beside it. The inline action synchronises first and
 * recovers only if the fresh order still needs it. Session generation is checked again after
 * waits, before results are used.
 */
#include "Billing/BillingOrderFollowUp.h"

#include "Billing/BillingMembershipRefresh.h"
#include "Billing/BillingPaymentCredential.h"
#include "Billing/BillingPurchaseFlow.h"
#include "Support/Spawn.h"

namespace vantro {

BillingOrderFollowUp::BillingOrderFollowUp(
    BillingCoordinator& billing, BillingCoordinator::Now now, BillingCoordinator::PollingSleep pollingSleep)
    : m_billing(billing)
    , m_now(std::move(now))
    , m_pollingSleep(std::move(pollingSleep))
{
}

void BillingOrderFollowUp::cancel(bool forget)
{
    for (Task<>* task : { &m_synchronizationTask, &m_recoveryTask, &m_pollingTask }) {
        task->cancel();
        if (forget)
            *task = Task<>();
    }
    // A plain cancel keeps the key, so a recovery attempted afterwards repeats the same request
    // key. Only `forget` or a successful recovery clears it.
    if (forget)
        m_pendingRecoveryIdempotencyKey.reset();
}

// False without an order. It decides both whether a recovery is needed and whether a failed fetch
// can fall back to qrReady.
bool BillingOrderFollowUp::knownOrderHasValidCodeURL() const
{
    return m_billing.m_order && BillingPaymentCredential::isValidCodeURL(m_billing.m_order->codeURL);
}

// --- synchronisation -----------------------------------------------------------------------

QCoro::Task<> BillingOrderFollowUp::synchronizeKnownOrder(bool showProgress)
{
    // A recovery under way answers for the order.
    if (BillingCoordinator::isRunning(m_recoveryTask)) {
        co_await BillingCoordinator::awaitQuietly(m_recoveryTask);
        co_return;
    }
    // The purchase sequence discovers the current order first.
    if (!m_billing.m_order && !m_billing.m_refresh->currentOrderWasDiscovered()) {
        co_await m_billing.beginPurchase();
        co_return;
    }
    // Also reached when discovery found no order; performSynchronizeKnownOrder then returns at its
    // own order check without fetching.
    co_await m_billing.runShared(m_synchronizationTask, m_billing.m_sessionGeneration,
        [this, showProgress, generation = m_billing.m_sessionGeneration](std::stop_token token) {
            return performSynchronizeKnownOrder(generation, showProgress, std::move(token));
        });
}

QCoro::Task<> BillingOrderFollowUp::performSynchronizeKnownOrder(
    quint64 generation, bool showProgress, std::stop_token token)
{
    BillingCoordinator& billing = m_billing;
    const Self self(&billing);
    if (!BillingCoordinator::passes(self, generation, token) || !billing.m_order)
        co_return;
    // Copied before the wait because the coordinator's order may be replaced meanwhile; the answer
    // is compared with the id that was actually requested.
    const BillingOrderID id = billing.m_order->id;
    if (showProgress)
        billing.setPaymentState(BillingPaymentState::synchronizing);
    const std::shared_ptr<BillingServing> service = billing.m_service;
    QCoro::Task<Attempt<BillingOrder>> fetching = attempt(
        service->fetchOrder(id, token), [&] { return BillingCoordinator::passes(self, generation, token); });
    Attempt<BillingOrder> fetched = co_await std::move(fetching);
    if (fetched.stale())
        co_return;
    // An answer for another order is turned into a failed attempt, so it takes the error path
    // below and never reaches apply. Asking for order A and receiving order B therefore counts as
    // invalidResponse.
    if (!fetched.failed() && fetched.value().id.rawValue() != id.rawValue()) {
        fetched = Attempt<BillingOrder>::failedWith(
            std::make_exception_ptr(BillingServiceError(BillingServiceError::Code::invalidResponse)));
    }
    if (!fetched.failed()) {
        const BillingOrder order = fetched.value();
        billing.setOrderSynchronizationError(std::nullopt);
        billing.apply(order);
        if (order.state == BillingOrderState::paid)
            co_await billing.m_refresh->refreshStatusAfterPayment(generation, token);
        co_return;
    }
    if (!billing.recordOrderFailure(fetched.error(), generation, token))
        co_return;
    // The last known order decides what a failure shows, first match first. A paid order keeps
    // waiting for its membership, and a link that is still valid brings the QR code back, which
    // also ends the synchronizing state set above. Without either, only a call with progress
    // becomes unconfirmed.
    if (billing.m_order && billing.m_order->state == BillingOrderState::paid)
        billing.setPaymentState(BillingPaymentState::membershipSyncPending);
    else if (knownOrderHasValidCodeURL())
        billing.setPaymentState(BillingPaymentState::qrReady);
    else if (showProgress)
        billing.setPaymentState(BillingPaymentState::unconfirmed);
    // A failed background poll leaves the dialog as it is.
}

// --- polling -------------------------------------------------------------------------------

void BillingOrderFollowUp::startPolling(std::optional<QDateTime> until, quint64 generation)
{
    // The old loop is cancelled before its handle is overwritten; otherwise it could go on polling
    // beside the new one with no handle left to stop it.
    m_pollingTask.cancel();
    m_pollingTask = spawn([self = Self(&m_billing), until, generation](std::stop_token token) {
        return poll(self, until, generation, std::move(token));
    });
}

QCoro::Task<> BillingOrderFollowUp::poll(
    Self self, std::optional<QDateTime> until, quint64 generation, std::stop_token token)
{
    while (BillingCoordinator::passes(self, generation, token)) {
        // Each cycle begins with the wait, so a poll never follows the previous fetch (or the
        // opening of the dialog) sooner than the interval.
        const BillingCoordinator::PollingSleep sleep = self->m_followUp->m_pollingSleep;
        // The sleep function is a local copy, so it lasts for the whole wait whatever happens to
        // the coordinator. A failed sleep ends the loop, as does a session or token that no longer
        // passes.
        QCoro::Task<Attempt<void>> sleeping = attempt(sleep(BillingCoordinator::pollingInterval, token));
        const Attempt<void> slept = co_await std::move(sleeping);
        if (slept.failed() || !BillingCoordinator::passes(self, generation, token))
            co_return;
        // Checked after the wait and before the fetch, so no poll starts at or past the deadline.
        // With a deadline of 12:10:00, a wait ending exactly then stops the loop without another
        // fetch.
        if (until && self->m_followUp->m_now() >= *until) {
            self->setBackgroundFollowUpUntil(std::nullopt);
            co_return;
        }
        // Passing false keeps routine polls from switching the dialog to synchronizing. A failed
        // fetch does not by itself end the loop; the order's state is examined next.
        QCoro::Task<> synchronizing = self->synchronizeKnownOrder(false);
        co_await std::move(synchronizing);
        if (!BillingCoordinator::passes(self, generation, token))
            co_return;
        // Anything but a pending order needs no more polling, so the stored deadline is cleared
        // together with the loop.
        if (!self->m_order || self->m_order->state != BillingOrderState::pending) {
            self->setBackgroundFollowUpUntil(std::nullopt);
            co_return;
        }
        // An open-ended poll lasts only while the dialog is open.
        if (!until && !self->m_isPaymentPresented)
            co_return;
    }
}

// Replaces the open-ended poll of the dialog with one that has a deadline, provided the order is
// still pending. Otherwise polling stops and any stored deadline is dropped.
void BillingOrderFollowUp::closePayment()
{
    m_billing.setIsPaymentPresented(false);
    m_pollingTask.cancel();
    if (m_billing.m_order && m_billing.m_order->state == BillingOrderState::pending) {
        const QDateTime until
            = m_now().addMSecs(std::chrono::milliseconds(BillingCoordinator::backgroundFollowUp).count());
        // Stored as well as passed on, so that performRecovery can restart polling with the same
        // deadline rather than a new, longer one.
        m_billing.setBackgroundFollowUpUntil(until);
        startPolling(until, m_billing.m_sessionGeneration);
        return;
    }
    m_billing.setBackgroundFollowUpUntil(std::nullopt);
}

// --- QR-code recovery ----------------------------------------------------------------------

QCoro::Task<> BillingOrderFollowUp::handlePaymentInlineAction()
{
    BillingCoordinator& billing = m_billing;
    const Self self(&billing);
    if (BillingCoordinator::isRunning(m_recoveryTask)) {
        co_await BillingCoordinator::awaitQuietly(m_recoveryTask);
        co_return;
    }
    // Read before the synchronisation, so a session change during that wait is noticed and the
    // recovery is not started for the wrong session.
    const quint64 generation = billing.m_sessionGeneration;
    // The checks below need the order as the service sees it now: this fetch may bring a valid
    // link or a state other than pending, and either makes a recovery pointless. A recorded
    // synchronisation error also stops here.
    co_await synchronizeKnownOrder(true);
    if (!BillingCoordinator::passes(self, generation, {}))
        co_return;
    const std::optional<BillingOrder>& order = billing.m_order;
    if (billing.m_orderSynchronizationError || !order || order->state != BillingOrderState::pending
        || knownOrderHasValidCodeURL() || !order->serverTime || !order->codeURLRecoveryAvailableAt)
        co_return;
    // Both times come from the service with the order; the local clock takes no part.
    if (*order->serverTime < *order->codeURLRecoveryAvailableAt)
        co_return;
    // Equal times already allow the recovery: with both at 10:00:00 it goes ahead, with a server
    // time of 09:59:59 it does not. The id is passed by value because `order` refers to the
    // coordinator's own field, which can change during the recovery.
    co_await recoverKnownOrder(order->id, generation);
}

QCoro::Task<> BillingOrderFollowUp::recoverKnownOrder(BillingOrderID id, quint64 generation)
{
    if (!BillingCoordinator::passes(Self(&m_billing), generation, {}))
        co_return;
    if (BillingCoordinator::isRunning(m_recoveryTask)) {
        co_await BillingCoordinator::awaitQuietly(m_recoveryTask);
        co_return;
    }
    // One key serves all attempts until a recovery succeeds, so a repeat after a failure or a lost
    // answer sends the same key and can be recognised as the same request.
    if (!m_pendingRecoveryIdempotencyKey)
        m_pendingRecoveryIdempotencyKey = m_billing.m_makeIdempotencyKey();
    const QString key = *m_pendingRecoveryIdempotencyKey;
    m_billing.setPaymentState(BillingPaymentState::restoring);
    co_await m_billing.runShared(
        m_recoveryTask, generation, [this, id, key, generation](std::stop_token token) {
            return performRecovery(id, key, generation, std::move(token));
        });
}

QCoro::Task<> BillingOrderFollowUp::performRecovery(
    BillingOrderID id, QString key, quint64 generation, std::stop_token token)
{
    BillingCoordinator& billing = m_billing;
    const Self self(&billing);
    const std::shared_ptr<BillingServing> service = billing.m_service;
    QCoro::Task<Attempt<BillingOrder>> recovering = attempt(service->recoverOrder(id, key, token),
        [&] { return BillingCoordinator::passes(self, generation, token); });
    const Attempt<BillingOrder> attempted = co_await std::move(recovering);
    if (attempted.stale())
        co_return;
    if (attempted.failed()) {
        // The key stays for the next attempt.
        if (!billing.recordOrderFailure(attempted.error(), generation, token))
            co_return;
        // Leaves the restoring state set by recoverKnownOrder, falling back to the QR code if the
        // known order has a usable link after all.
        billing.setPaymentState(
            knownOrderHasValidCodeURL() ? BillingPaymentState::qrReady : BillingPaymentState::unconfirmed);
        co_return;
    }
    const BillingOrder recovered = attempted.value();
    // Cleared only once an answer has been accepted, so the next recovery is a new request with
    // its own key. The stale and failed paths return earlier and keep it.
    m_pendingRecoveryIdempotencyKey.reset();
    billing.setOrderSynchronizationError(std::nullopt);
    billing.apply(recovered);
    // A paid order needs its membership status and no more polling. A pending one gets a fresh
    // polling loop, and any other state starts neither.
    if (recovered.state == BillingOrderState::paid) {
        co_await billing.m_refresh->refreshStatusAfterPayment(generation, token);
    } else if (BillingCoordinator::passes(self, generation, token)
        && recovered.state == BillingOrderState::pending) {
        // Follow the open dialog, or keep the background deadline once it was closed.
        startPolling(
            billing.m_isPaymentPresented ? std::nullopt : billing.m_backgroundFollowUpUntil, generation);
    }
}

} // namespace vantro
