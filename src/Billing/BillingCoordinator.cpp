#include "Billing/BillingCoordinator.h"

#include "Support/Sleep.h"
#include "Support/Spawn.h"
#include "Support/SystemContinuousClock.h"

#include <QUuid>

namespace vantro {

BillingCoordinator::BillingCoordinator(std::shared_ptr<BillingServing> service,
    IdempotencyKeyMaker makeIdempotencyKey, Now now, PollingSleep pollingSleep, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_makeIdempotencyKey(std::move(makeIdempotencyKey))
    , m_now(std::move(now))
    , m_pollingSleep(std::move(pollingSleep))
{
}

BillingCoordinator::~BillingCoordinator()
{
    for (Task<>* task : { &m_refreshTask, &m_purchaseTask, &m_orderDiscoveryTask, &m_synchronizationTask,
             &m_recoveryTask, &m_pollingTask })
        task->cancel();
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
    if (m_operationError)
        return m_operationError;
    if (m_statusError)
        return m_statusError;
    return m_offerError;
}

std::optional<BillingStatus> BillingCoordinator::statusForDisplay() const
{
    if (m_operationError || m_statusError || !m_status
        || m_status->state == BillingEntitlementState::unavailable)
        return std::nullopt;
    return m_status;
}

// --- shared machinery --------------------------------------------------------------------

bool BillingCoordinator::passes(const Self& self, quint64 generation, const std::stop_token& token)
{
    return self && self->m_sessionGeneration == generation && !token.stop_requested();
}

bool BillingCoordinator::recordOrderFailure(
    const std::exception_ptr& error, quint64 generation, const std::stop_token& token)
{
    const BillingServiceError mapped(*mappedCode(error));
    if (mapped.isSignInError()) {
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
        return BillingServiceError::Code::serviceUnavailable;
    }
}

QCoro::Task<> BillingCoordinator::runShared(Task<> BillingCoordinator::*handle, quint64 generation, Body body)
{
    if (isRunning(this->*handle)) {
        const Task<> running = this->*handle;
        co_await awaitQuietly(running);
        co_return;
    }
    const Self self(this);
    const Task<> task
        = spawn([self, handle, generation, body = std::move(body)](std::stop_token token) -> QCoro::Task<> {
              if (!self)
                  co_return;
              try {
                  QCoro::Task<> running = body(*self, generation, std::move(token));
                  co_await std::move(running);
              } catch (...) {
              }
              if (self && self->m_sessionGeneration == generation)
                  (self.data()->*handle) = Task<>();
          });
    // A body that never suspended has already finished and cleared nothing worth keeping.
    if (!task.isFinished())
        this->*handle = task;
    co_await awaitQuietly(task);
}

std::optional<BillingServiceError> BillingCoordinator::handle(
    const std::exception_ptr& error, quint64 generation, ErrorSource source, const std::stop_token& token)
{
    if (!passes(Self(this), generation, token))
        return std::nullopt;
    const BillingServiceError mapped(*mappedCode(error));
    if (mapped.isSignInError()) {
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

// --- refresh -----------------------------------------------------------------------------

QCoro::Task<> BillingCoordinator::refresh()
{
    co_await runShared(&BillingCoordinator::m_refreshTask, m_sessionGeneration,
        [](BillingCoordinator& coordinator, quint64 generation, std::stop_token token) {
            return coordinator.performRefresh(generation, std::move(token));
        });
}

QCoro::Task<> BillingCoordinator::performRefresh(quint64 generation, std::stop_token token)
{
    const Self self(this);
    if (!passes(self, generation, token))
        co_return;
    setIsRefreshing(true);
    setOperationError(std::nullopt);
    setOrderSynchronizationError(std::nullopt);
    const quint64 request = ++m_statusRequestGeneration;

    const Task<> offerTask = spawn([self, generation](std::stop_token childToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> running = self->refreshOffer(generation, std::move(childToken));
        co_await std::move(running);
    });
    const Task<> statusTask = spawn([self, generation, request](std::stop_token childToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> running = self->refreshStatus(generation, request, std::move(childToken));
        co_await std::move(running);
    });
    // Cancelling the refresh cancels both fetches.
    const std::stop_callback cancelChildren(token, [offerTask, statusTask] {
        offerTask.cancel();
        statusTask.cancel();
    });
    co_await awaitQuietly(offerTask);
    co_await awaitQuietly(statusTask);
    if (passes(self, generation, token))
        setIsRefreshing(false);
}

QCoro::Task<> BillingCoordinator::refreshOffer(quint64 generation, std::stop_token token)
{
    const Self self(this);
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<Attempt<BillingOffer>> fetching
        = attempt(service->fetchOffer(token), [&] { return passes(self, generation, token); });
    const Attempt<BillingOffer> fetched = co_await std::move(fetching);
    if (fetched.stale())
        co_return;
    if (fetched.failed()) {
        handle(fetched.error(), generation, ErrorSource::offer, token);
        co_return;
    }
    setOffer(fetched.value());
    setOfferError(std::nullopt);
}

QCoro::Task<> BillingCoordinator::refreshStatus(quint64 generation, quint64 request, std::stop_token token)
{
    const Self self(this);
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<StatusResult> fetching = attempt(service->fetchStatus(token));
    const StatusResult result = co_await std::move(fetching);
    if (!self)
        co_return;
    applyStatusResult(result, generation, request, token);
}

QCoro::Task<> BillingCoordinator::refreshUsage()
{
    const Self self(this);
    const quint64 generation = m_sessionGeneration;
    const quint64 request = ++m_statusRequestGeneration;
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<StatusResult> fetching = attempt(service->fetchStatus());
    const StatusResult result = co_await std::move(fetching);
    if (!self)
        co_return;
    applyStatusResult(result, generation, request, {});
}

void BillingCoordinator::applyStatusResult(
    const StatusResult& result, quint64 generation, quint64 request, const std::stop_token& token)
{
    if (!passes(Self(this), generation, token))
        return;
    // A newer status request has started since: its answer counts, not this one.
    if (m_statusRequestGeneration != request)
        return;
    const bool paidOrderKnown = m_order && m_order->state == BillingOrderState::paid;
    if (result.failed()) {
        const std::optional<BillingServiceError> failure
            = handle(result.error(), generation, ErrorSource::status, token);
        if (!failure || failure->isSignInError())
            return;
        if (paidOrderKnown && m_paymentState == BillingPaymentState::activatingMembership)
            setPaymentState(BillingPaymentState::membershipSyncPending);
        return;
    }
    const BillingStatus& status = result.value();
    setStatus(status);
    setStatusError(std::nullopt);
    if (paidOrderKnown
        && (m_paymentState == BillingPaymentState::activatingMembership
            || m_paymentState == BillingPaymentState::membershipSyncPending)) {
        setPaymentState(status.showsCurrentMembership() ? BillingPaymentState::success
                                                        : BillingPaymentState::membershipSyncPending);
    }
}

QCoro::Task<> BillingCoordinator::refreshMembershipContext()
{
    const Self self(this);
    co_await refresh();
    if (!self)
        co_return;
    const quint64 generation = m_sessionGeneration;
    if (error() || !m_offer || !m_status)
        co_return;
    co_await discoverCurrentOrderIfNeeded(generation, {});
}

// --- current-order discovery ---------------------------------------------------------------

QCoro::Task<> BillingCoordinator::discoverCurrentOrderIfNeeded(quint64 generation, std::stop_token token)
{
    if (!passes(Self(this), generation, token))
        co_return;
    if (m_currentOrderWasDiscovered && !m_currentOrderRediscoveryRequested)
        co_return;
    if (isRunning(m_orderDiscoveryTask)) {
        co_await awaitQuietly(m_orderDiscoveryTask);
        co_return;
    }
    setPaymentState(BillingPaymentState::synchronizing);
    co_await runShared(&BillingCoordinator::m_orderDiscoveryTask, generation,
        [](BillingCoordinator& coordinator, quint64 taskGeneration, std::stop_token taskToken) {
            return coordinator.performDiscovery(taskGeneration, std::move(taskToken));
        });
}

QCoro::Task<> BillingCoordinator::performDiscovery(quint64 generation, std::stop_token token)
{
    const Self self(this);
    const std::shared_ptr<BillingServing> service = m_service;
    QCoro::Task<Attempt<std::optional<BillingOrder>>> fetching
        = attempt(service->fetchCurrentOrder(token), [&] { return passes(self, generation, token); });
    const Attempt<std::optional<BillingOrder>> attempted = co_await std::move(fetching);
    if (attempted.stale())
        co_return;
    if (attempted.failed()) {
        if (!recordOrderFailure(attempted.error(), generation, token))
            co_return;
        // Not discovered: the next refresh of the membership context or purchase tries again.
        setPaymentState(BillingPaymentState::unconfirmed);
        co_return;
    }
    if (const std::optional<BillingOrder>& found = attempted.value())
        apply(*found);
    else
        setOrderSynchronizationError(std::nullopt);
    m_currentOrderWasDiscovered = true;
    m_currentOrderRediscoveryRequested = false;
}

// --- clearing ----------------------------------------------------------------------------

void BillingCoordinator::clearSensitiveState()
{
    ++m_sessionGeneration;
    for (Task<>* task : { &m_refreshTask, &m_purchaseTask, &m_orderDiscoveryTask, &m_synchronizationTask,
             &m_recoveryTask, &m_pollingTask }) {
        task->cancel();
        *task = Task<>();
    }
    m_pendingCreateIdempotencyKey.reset();
    m_pendingRecoveryIdempotencyKey.reset();
    m_currentOrderWasDiscovered = false;
    m_currentOrderRediscoveryRequested = false;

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
    m_backgroundFollowUpUntil = std::move(value);
    Q_EMIT backgroundFollowUpUntilChanged();
}

} // namespace vantro
