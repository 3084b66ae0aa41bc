/*
 * Holds the billing state that views observe and the rules by which asynchronous results may
 * change it. Public operations are handed to three parts, which work through the shared helpers
 * here: runShared() lets concurrent callers wait for one task, passes() rejects late results, and
 * handle() or recordOrderFailure() turns an exception into one of the error slots. An order the
 * service answers with goes through apply(), which derives the payment state from it. Changes
 * leave through setters that assign and then signal. clearSensitiveState() ends a session by
 * advancing the generation before it cancels the parts and empties the state.
 */
#include "Billing/BillingCoordinator.h"

#include "Billing/BillingMembershipRefresh.h"
#include "Billing/BillingOrderFollowUp.h"
#include "Billing/BillingPurchaseFlow.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"
#include "Support/SystemContinuousClock.h"

#include <QUuid>

namespace vantro {

// The parts receive a reference to a coordinator still under construction. They are declared last
// in the class, so the state, service and generation they may reach through it are already
// initialised.
BillingCoordinator::BillingCoordinator(std::shared_ptr<BillingServing> service,
    IdempotencyKeyMaker makeIdempotencyKey, Now now, PollingSleep pollingSleep, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_makeIdempotencyKey(std::move(makeIdempotencyKey))
    , m_refresh(std::make_unique<BillingMembershipRefresh>(*this))
    , m_purchase(std::make_unique<BillingPurchaseFlow>(*this))
    , m_followUp(std::make_unique<BillingOrderFollowUp>(*this, std::move(now), std::move(pollingSleep)))
{
}

BillingCoordinator::~BillingCoordinator()
{
    // The parts are cancelled here, in the body, while the published state and each of the three
    // parts still exist.
    m_refresh->cancel(false);
    m_purchase->cancel(false);
    m_followUp->cancel(false);
}

QString BillingCoordinator::randomIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QDateTime BillingCoordinator::currentDate()
{
    return QDateTime::currentDateTimeUtc();
}

BillingCoordinator::PollingSleep BillingCoordinator::sleepOn(ContinuousClock& clock)
{
    return [&clock](std::chrono::milliseconds duration, std::stop_token token) {
        return sleepFor(duration, std::move(token), clock);
    };
}

BillingCoordinator::PollingSleep BillingCoordinator::systemSleep()
{
    return sleepOn(SystemContinuousClock::shared());
}

// The handle is taken by value, so emptying or refilling the slot it came from during the wait
// does not change which task is awaited. Failure and cancellation both end as a normal return;
// callers must look at the state to learn what happened.
QCoro::Task<> BillingCoordinator::awaitQuietly(Task<> task)
{
    try {
        QCoro::Task<> waiting = task.result();
        co_await std::move(waiting);
    } catch (...) {
    }
}

// --- derived values ----------------------------------------------------------------------

std::optional<BillingServiceError> BillingCoordinator::error() const
{
    // The order is a priority: with an offer error and a status error both set, the status error
    // is returned. The order synchronization error is deliberately not part of this, so it has to
    // be read separately.
    if (m_operationError)
        return m_operationError;
    if (m_statusError)
        return m_statusError;
    return m_offerError;
}

std::optional<BillingStatus> BillingCoordinator::statusForDisplay() const
{
    // An offer error alone does not hide the status, since the two are fetched results with
    // separate error slots.
    if (m_operationError || m_statusError || !m_status
        || m_status->state == BillingEntitlementState::unavailable)
        return std::nullopt;
    return m_status;
}

// --- shared machinery --------------------------------------------------------------------

bool BillingCoordinator::passes(const Self& self, quint64 generation, const std::stop_token& token)
{
    // The pointer is tested first because the generation can only be read from a living
    // coordinator. A result started in generation 3 is refused once a clearing has made it 4, even
    // if its own token was never stopped.
    return self && self->m_sessionGeneration == generation && !token.stop_requested();
}

bool BillingCoordinator::recordOrderFailure(
    const std::exception_ptr& error, quint64 generation, const std::stop_token& token)
{
    // The error must not be null, because mappedCode() gives no code for null and the result is
    // dereferenced. Callers also check for staleness first, since only the sign-in branch checks
    // the generation again.
    const BillingServiceError mapped(*mappedCode(error));
    if (mapped.isSignInError()) {
        // A sign-in error concerns the whole session, so handle() clears it; false tells the
        // caller to leave the payment state alone after that.
        handle(error, generation, ErrorSource::operation, token);
        return false;
    }
    setOrderSynchronizationError(mapped);
    return true;
}

std::optional<BillingServiceError::Code> BillingCoordinator::mappedCode(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const BillingServiceError& billing) {
        return billing.code();
    } catch (...) {
        // Any exception of another type counts as the service being unavailable, so the error
        // slots only ever hold billing codes.
        return BillingServiceError::Code::serviceUnavailable;
    }
}

QCoro::Task<> BillingCoordinator::runShared(Task<>& slot, quint64 generation, Body body)
{
    if (isRunning(slot)) {
        // The caller's own body is dropped when it joins, along with whatever arguments were bound
        // into it. The copied handle stays valid when the running task empties the slot.
        const Task<> running = slot;
        co_await awaitQuietly(running);
        co_return;
    }
    // The guarded pointer is what the task tests after each suspension; the raw slot address may
    // be used only once that test has shown the coordinator to be alive.
    const Self self(this);
    Task<>* const handle = &slot;
    const Task<> task
        = spawn([self, handle, generation, body = std::move(body)](std::stop_token token) -> QCoro::Task<> {
              if (!self)
                  co_return;
              try {
                  QCoro::Task<> running = body(std::move(token));
                  co_await std::move(running);
              } catch (...) {
              }
              // The slot lives as long as the coordinator does.
              if (self && self->m_sessionGeneration == generation)
                  *handle = Task<>();
          });
    // A body that never suspended has already finished and cleared nothing worth keeping.
    if (!task.isFinished())
        slot = task;
    // Waits on the local handle, because the slot may have been emptied by the task or never
    // filled.
    co_await awaitQuietly(task);
}

std::optional<BillingServiceError> BillingCoordinator::handle(
    const std::exception_ptr& error, quint64 generation, ErrorSource source, const std::stop_token& token)
{
    // No value means the failure came too late and changed nothing; callers must then stop without
    // touching the state.
    if (!passes(Self(this), generation, token))
        return std::nullopt;
    const BillingServiceError mapped(*mappedCode(error));
    if (mapped.isSignInError()) {
        // Clearing comes before the error is set, because it resets the operation error too; in
        // the other order the reason for signing in again would be lost.
        clearSensitiveState();
        setOperationError(mapped);
        return mapped;
    }
    switch (source) {
    case ErrorSource::offer:
        setOfferError(mapped);
        break;
    case ErrorSource::status:
        setStatusError(mapped);
        break;
    case ErrorSource::operation:
        setOperationError(mapped);
        break;
    }
    return mapped;
}

// --- the parts' operations -------------------------------------------------------------

QCoro::Task<> BillingCoordinator::refresh()
{
    return m_refresh->refresh();
}

QCoro::Task<> BillingCoordinator::refreshUsage()
{
    return m_refresh->refreshUsage();
}

QCoro::Task<> BillingCoordinator::refreshMembershipContext()
{
    const Self self(this);
    co_await refresh();
    if (!self)
        co_return;
    const quint64 generation = m_sessionGeneration;
    // A clearing during the refresh leaves offer and status empty, so the look-up is skipped then
    // as well as after a failed fetch.
    if (error() || !m_offer || !m_status)
        co_return;
    // The empty stop token can never request a stop, so only a new generation or the end of the
    // coordinator invalidates this look-up.
    co_await m_refresh->discoverCurrentOrderIfNeeded(generation, {});
}

QCoro::Task<> BillingCoordinator::beginPurchase()
{
    return m_purchase->beginPurchase();
}

QCoro::Task<> BillingCoordinator::synchronizeKnownOrder(bool showProgress)
{
    return m_followUp->synchronizeKnownOrder(showProgress);
}

void BillingCoordinator::closePayment()
{
    m_followUp->closePayment();
}

QCoro::Task<> BillingCoordinator::handlePaymentInlineAction()
{
    return m_followUp->handlePaymentInlineAction();
}

// --- orders ------------------------------------------------------------------------------

void BillingCoordinator::apply(const BillingOrder& order)
{
    // An order that has left the pending state never returns to it here.
    if (m_order && m_order->id.rawValue() == order.id.rawValue()
        && m_order->state != BillingOrderState::pending && order.state == BillingOrderState::pending)
        return;
    setOrderSynchronizationError(std::nullopt);
    if (order.state == BillingOrderState::pending) {
        // The order is set before the payment state, so a slot reacting to paymentStateChanged
        // already reads the order that state belongs to.
        setOrder(order);
        setPaymentState(order.codeURL ? BillingPaymentState::qrReady : BillingPaymentState::unconfirmed);
        return;
    }
    // The payment link and the payment details stay in memory only while the order is pending.
    BillingOrder reduced = order;
    // The reduction works on a copy, which leaves the caller's order whole.
    reduced.codeURL.reset();
    reduced.codeURLRecoveryAvailableAt.reset();
    reduced.paidAt.reset();
    reduced.paidAmountMinorUnits.reset();
    setOrder(reduced);
    setBackgroundFollowUpUntil(std::nullopt);
    switch (order.state) {
    case BillingOrderState::paid:
        // Paid is not yet success: the membership still has to be confirmed by a status fetch,
        // which the caller starts after apply() returns.
        setPaymentState(BillingPaymentState::activatingMembership);
        break;
    case BillingOrderState::expired:
        setPaymentState(BillingPaymentState::expired);
        break;
    case BillingOrderState::paymentException:
        setPaymentState(BillingPaymentState::paymentException);
        break;
    case BillingOrderState::refunded:
    // A pending order has returned above; the case is listed so that the switch covers it.
    case BillingOrderState::pending:
        setPaymentState(BillingPaymentState::unavailable);
        break;
    }
}

// --- clearing ----------------------------------------------------------------------------

void BillingCoordinator::clearSensitiveState()
{
    // Advanced before the cancelling, so a task that resumes because of it already fails passes()
    // and cannot write into the state being emptied.
    ++m_sessionGeneration;
    m_refresh->cancel(true);
    m_purchase->cancel(true);
    m_followUp->cancel(true);

    setOffer(std::nullopt);
    setOrder(std::nullopt);
    setStatus(std::nullopt);
    setOfferError(std::nullopt);
    setStatusError(std::nullopt);
    setOperationError(std::nullopt);
    setOrderSynchronizationError(std::nullopt);
    setIsRefreshing(false);
    setIsPaymentPresented(false);
    setBackgroundFollowUpUntil(std::nullopt);
    setPaymentState(BillingPaymentState::idle);
}

// --- published state ---------------------------------------------------------------------

void BillingCoordinator::setOffer(std::optional<BillingOffer> value)
{
    // Like the setters below, this assigns before it signals, so a directly connected slot reads
    // the new value through the getter. Such a slot runs before the setter returns, so a caller
    // making several changes should order them with that in mind.
    m_offer = std::move(value);
    Q_EMIT offerChanged();
}

void BillingCoordinator::setStatus(std::optional<BillingStatus> value)
{
    m_status = std::move(value);
    Q_EMIT statusChanged();
}

void BillingCoordinator::setOrder(std::optional<BillingOrder> value)
{
    m_order = std::move(value);
    Q_EMIT orderChanged();
}

void BillingCoordinator::setPaymentState(BillingPaymentState value)
{
    // No transition is checked here; the guard against an order going back to pending is in
    // apply().
    m_paymentState = value;
    Q_EMIT paymentStateChanged();
}

void BillingCoordinator::setIsRefreshing(bool value)
{
    m_isRefreshing = value;
    Q_EMIT isRefreshingChanged();
}

void BillingCoordinator::setOfferError(std::optional<BillingServiceError> value)
{
    m_offerError = value;
    Q_EMIT offerErrorChanged();
}

void BillingCoordinator::setStatusError(std::optional<BillingServiceError> value)
{
    m_statusError = value;
    Q_EMIT statusErrorChanged();
}

void BillingCoordinator::setOperationError(std::optional<BillingServiceError> value)
{
    m_operationError = value;
    Q_EMIT operationErrorChanged();
}

void BillingCoordinator::setOrderSynchronizationError(std::optional<BillingServiceError> value)
{
    // Kept apart from the other errors: it neither appears in error() nor hides the status in
    // statusForDisplay().
    m_orderSynchronizationError = value;
    Q_EMIT orderSynchronizationErrorChanged();
}

void BillingCoordinator::setIsPaymentPresented(bool value)
{
    m_isPaymentPresented = value;
    Q_EMIT isPaymentPresentedChanged();
}

void BillingCoordinator::setBackgroundFollowUpUntil(std::optional<QDateTime> value)
{
    // Only publishes the deadline. It starts or stops no polling; the polling loop is given its
    // own copy of the time.
    m_backgroundFollowUpUntil = std::move(value);
    Q_EMIT backgroundFollowUpUntilChanged();
}

} // namespace vantro
