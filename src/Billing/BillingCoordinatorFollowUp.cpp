// Following a known order: synchronisation on demand, polling while the payment dialog is
// open and for a while after it was closed, and the recovery of a lapsed QR code.

#include "Billing/BillingCoordinator.h"

#include "Billing/BillingPaymentCredential.h"
#include "Support/Spawn.h"

namespace vantro {

// False both without an order and when the order's codeURL does not pass the check.
// handlePaymentInlineAction() goes on to a recovery only when this is false.
bool BillingCoordinator::knownOrderHasValidCodeURL() const
{
    return m_order && BillingPaymentCredential::isValidCodeURL(m_order->codeURL);
}

QCoro::Task<> BillingCoordinator::synchronizeKnownOrder(bool showProgress)
{
    // A recovery under way answers for the order.
    if (isRunning(m_recoveryTask)) {
        co_await awaitQuietly(m_recoveryTask);
        co_return;
    }
    // The purchase sequence discovers the current order first.
    if (!m_order && !m_currentOrderWasDiscovered) {
        co_await beginPurchase();
        co_return;
    }
    // A caller that joins a running synchronisation also takes over its showProgress: joining a
    // silent poll with true does not switch the dialog to synchronizing.
    co_await runShared(&BillingCoordinator::m_synchronizationTask, m_sessionGeneration,
        [showProgress](BillingCoordinator& coordinator, quint64 generation, std::stop_token token) {
            return coordinator.performSynchronizeKnownOrder(generation, showProgress, std::move(token));
        });
}

QCoro::Task<> BillingCoordinator::performSynchronizeKnownOrder(
    quint64 generation, bool showProgress, std::stop_token token)
{
    const Self self(this);
    if (!passes(self, generation, token) || !m_order)
        co_return;
    // Copied because m_order can be replaced or emptied while the fetch is suspended; the answer
    // is compared with the order that was asked for.
    const BillingOrderID id = m_order->id;
    if (showProgress)
        setPaymentState(BillingPaymentState::synchronizing);
    // The local shared pointer keeps the service alive for the whole request, even if the
    // coordinator goes away meanwhile.
    const std::shared_ptr<BillingServing> service = m_service;
    // The check captures by reference, which holds because self, generation and token live in this
    // coroutine's frame until the await is over.
    QCoro::Task<Attempt<BillingOrder>> fetching
        = attempt(service->fetchOrder(id, token), [&] { return passes(self, generation, token); });
    Attempt<BillingOrder> fetched = co_await std::move(fetching);
    // Staleness is tested before failure, so a cancelled or outdated request is never recorded as
    // an error of the order.
    if (fetched.stale())
        co_return;
    // An answer for another order is turned into an invalidResponse failure. Asking for order A
    // and receiving B thus keeps A and takes the error path below, instead of replacing it.
    if (!fetched.failed() && fetched.value().id.rawValue() != id.rawValue()) {
        fetched = Attempt<BillingOrder>::failedWith(
            std::make_exception_ptr(BillingServiceError(BillingServiceError::Code::invalidResponse)));
    }
    if (!fetched.failed()) {
        const BillingOrder order = fetched.value();
        // Cleared here as well because apply() returns early, before its own clearing, when it
        // ignores a late pending answer.
        setOrderSynchronizationError(std::nullopt);
        apply(order);
        if (order.state == BillingOrderState::paid)
            co_await refreshStatusAfterPayment(generation, token);
        co_return;
    }
    // False means a sign-in error, which is not the order's own failure, so no payment state is
    // chosen from it.
    if (!recordOrderFailure(fetched.error(), generation, token))
        co_return;
    // The order of the cases matters. A known payment outranks the code, so a failed fetch never
    // invites a second payment; a still valid code stays usable although the error is recorded.
    if (m_order && m_order->state == BillingOrderState::paid)
        setPaymentState(BillingPaymentState::membershipSyncPending);
    else if (knownOrderHasValidCodeURL())
        setPaymentState(BillingPaymentState::qrReady);
    else if (showProgress)
        setPaymentState(BillingPaymentState::unconfirmed);
    // A failed background poll leaves the dialog as it is.
}

void BillingCoordinator::startPolling(std::optional<QDateTime> until, quint64 generation)
{
    // The previous loop is cancelled first, so a new deadline replaces the old one instead of a
    // second loop fetching beside it.
    m_pollingTask.cancel();
    m_pollingTask = spawn([self = Self(this), until, generation](std::stop_token token) -> QCoro::Task<> {
        while (passes(self, generation, token)) {
            // Each cycle begins with the wait, so a poll never follows the previous fetch
            // (or the opening of the dialog) sooner than the interval.
            try {
                // The function is copied out of the coordinator, which may be gone by the time the
                // wait ends.
                const PollingSleep sleep = self->m_pollingSleep;
                QCoro::Task<> sleeping = sleep(pollingInterval, token);
                co_await std::move(sleeping);
            } catch (...) {
                // A cancelled wait leaves the published deadline alone, since whoever cancelled
                // the loop, such as closePayment(), sets it itself.
                co_return;
            }
            if (!passes(self, generation, token))
                co_return;
            // The deadline is tested after the wait and before the fetch. With a deadline of
            // 12:01:00, a wait ending at 12:00:58 still fetches, while one ending at 12:01:00
            // clears the deadline and stops.
            if (until && self->m_now() >= *until) {
                self->setBackgroundFollowUpUntil(std::nullopt);
                co_return;
            }
            QCoro::Task<> synchronizing = self->synchronizeKnownOrder(false);
            co_await std::move(synchronizing);
            if (!passes(self, generation, token))
                co_return;
            // Any state but pending is final for the loop, as is a missing order, so the deadline
            // goes with it.
            if (!self->m_order || self->m_order->state != BillingOrderState::pending) {
                self->setBackgroundFollowUpUntil(std::nullopt);
                co_return;
            }
            // An open-ended poll lasts only while the dialog is open.
            if (!until && !self->m_isPaymentPresented)
                co_return;
        }
    });
}

void BillingCoordinator::closePayment()
{
    // Set before any new polling begins, because an open-ended loop reads this flag to decide
    // whether to go on.
    setIsPaymentPresented(false);
    m_pollingTask.cancel();
    if (m_order && m_order->state == BillingOrderState::pending) {
        // The 60 seconds become 60000 ms: closing at 12:00:00 gives 12:01:00. The same time is
        // published and passed to the loop, so what is shown matches when polling stops.
        const QDateTime until = m_now().addMSecs(std::chrono::milliseconds(backgroundFollowUp).count());
        setBackgroundFollowUpUntil(until);
        startPolling(until, m_sessionGeneration);
        return;
    }
    setBackgroundFollowUpUntil(std::nullopt);
}

QCoro::Task<> BillingCoordinator::handlePaymentInlineAction()
{
    const Self self(this);
    if (isRunning(m_recoveryTask)) {
        co_await awaitQuietly(m_recoveryTask);
        co_return;
    }
    // Read before the wait, so a clearing during the synchronisation makes the check below fail.
    const quint64 generation = m_sessionGeneration;
    co_await synchronizeKnownOrder(true);
    // passes() has to stay first: the operands after it read members, which is only allowed while
    // the coordinator exists. A missing time also ends here, so the comparison below dereferences
    // two present values.
    if (!passes(self, generation, {}) || m_orderSynchronizationError || !m_order
        || m_order->state != BillingOrderState::pending || knownOrderHasValidCodeURL() || !m_order->serverTime
        || !m_order->codeURLRecoveryAvailableAt)
        co_return;
    // Both times come from the service with the order; the local clock takes no part.
    if (*m_order->serverTime < *m_order->codeURLRecoveryAvailableAt)
        co_return;
    // Equal times are enough: with recovery available at 10:00:10, a server time of 10:00:09 stops
    // above and 10:00:10 gets here.
    co_await recoverKnownOrder(m_order->id, generation);
}

QCoro::Task<> BillingCoordinator::recoverKnownOrder(BillingOrderID id, quint64 generation)
{
    if (!passes(Self(this), generation, {}))
        co_return;
    if (isRunning(m_recoveryTask)) {
        co_await awaitQuietly(m_recoveryTask);
        co_return;
    }
    // A key left by a failed recovery is used again, so the service sees the retry as the same
    // request.
    if (!m_pendingRecoveryIdempotencyKey)
        m_pendingRecoveryIdempotencyKey = m_makeIdempotencyKey();
    const QString key = *m_pendingRecoveryIdempotencyKey;
    setPaymentState(BillingPaymentState::restoring);
    co_await runShared(&BillingCoordinator::m_recoveryTask, generation,
        [id, key](BillingCoordinator& coordinator, quint64 taskGeneration, std::stop_token token) {
            return coordinator.performRecovery(id, key, taskGeneration, std::move(token));
        });
}

QCoro::Task<> BillingCoordinator::performRecovery(
    BillingOrderID id, QString key, quint64 generation, std::stop_token token)
{
    const Self self(this);
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<Attempt<BillingOrder>> recovering
        = attempt(service->recoverOrder(id, key, token), [&] { return passes(self, generation, token); });
    const Attempt<BillingOrder> attempted = co_await std::move(recovering);
    if (attempted.stale())
        co_return;
    // The known order is untouched by a failure, so the state falls back to what its present code
    // allows.
    if (attempted.failed()) {
        // The key stays for the next attempt.
        if (!recordOrderFailure(attempted.error(), generation, token))
            co_return;
        setPaymentState(
            knownOrderHasValidCodeURL() ? BillingPaymentState::qrReady : BillingPaymentState::unconfirmed);
        co_return;
    }
    const BillingOrder recovered = attempted.value();
    // Dropped only after a success, so the next recovery makes a new key.
    m_pendingRecoveryIdempotencyKey.reset();
    setOrderSynchronizationError(std::nullopt);
    // The signals sent from here may run slots that clear the session before it returns, which is
    // why passes() is asked again before polling starts.
    apply(recovered);
    if (recovered.state == BillingOrderState::paid) {
        co_await refreshStatusAfterPayment(generation, token);
    } else if (passes(self, generation, token) && recovered.state == BillingOrderState::pending) {
        // Follow the open dialog, or keep the background deadline once it was closed.
        startPolling(m_isPaymentPresented ? std::nullopt : m_backgroundFollowUpUntil, generation);
    }
}

} // namespace vantro
