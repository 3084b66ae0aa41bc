#pragma once

#include "Billing/BillingOffer.h"
#include "Billing/BillingOrder.h"
#include "Billing/BillingPaymentState.h"
#include "Billing/BillingServiceError.h"
#include "Billing/BillingServing.h"
#include "Billing/BillingStatus.h"
#include "Support/Attempt.h"
#include "Support/ContinuousClock.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace vantro {

class BillingMembershipRefresh;
class BillingPurchaseFlow;
class BillingOrderFollowUp;

// The one owner of the signed-in account's billing state: the offer, the allowance, the one
// known payment order, the payment dialog's progress and the error of each. In memory only,
// main thread only. Views read the properties (each change signal fires on every assignment,
// also of an equal value) and call the operations, which never throw.
//
// Concurrent callers of the same work share one task (refresh, current-order discovery,
// purchase, synchronisation, recovery). Every result is checked against the generation it
// was started in: clearSensitiveState() starts a new generation, cancels everything in
// flight and drops whatever still arrives. Idempotency keys of order creation and QR-code
// recovery are kept until their request succeeds, so a retry repeats the same key.
//
// When the service refuses a creation because the account already has a pending order the
// client does not know, the coordinator looks up the account's current order again at once
// (and on the next refresh of the membership context or purchase, should that look-up fail,
// creating nothing meanwhile), so the pending order is shown and can be paid instead of
// blocking every later purchase. Requests and idempotency keys stay as they were.
//
// The coordinator holds the published state, the generation and the shared machinery; the
// work is done by the three parts it composes: BillingMembershipRefresh (offer, status and
// the account's current order), BillingPurchaseFlow (the purchase sequence) and
// BillingOrderFollowUp (synchronisation, polling and QR-code recovery of a known order).
class BillingCoordinator final : public QObject {
    Q_OBJECT
public:
    using IdempotencyKeyMaker = std::function<QString()>;
    using Now = std::function<QDateTime()>;
    // Waits the given time; throws CancellationError when the token stops first.
    using PollingSleep = std::function<QCoro::Task<>(std::chrono::milliseconds, std::stop_token)>;

    static constexpr std::chrono::seconds pollingInterval { 2 };
    static constexpr std::chrono::seconds backgroundFollowUp { 60 };

    explicit BillingCoordinator(std::shared_ptr<BillingServing> service,
        IdempotencyKeyMaker makeIdempotencyKey = randomIdempotencyKey, Now now = currentDate,
        PollingSleep pollingSleep = systemSleep(), QObject* parent = nullptr);
    ~BillingCoordinator() override;

    // A new random version-4 UUID, lower-case, with hyphens.
    static QString randomIdempotencyKey();
    static QDateTime currentDate();
    // Sleeps on `clock`, which must outlive every sleep.
    static PollingSleep sleepOn(ContinuousClock& clock);
    // Sleeps on the system's continuous clock, which keeps counting while the computer sleeps.
    static PollingSleep systemSleep();

    // Published state.
    const std::optional<BillingOffer>& offer() const { return m_offer; }
    const std::optional<BillingStatus>& status() const { return m_status; }
    const std::optional<BillingOrder>& order() const { return m_order; }
    BillingPaymentState paymentState() const { return m_paymentState; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<BillingServiceError>& offerError() const { return m_offerError; }
    const std::optional<BillingServiceError>& statusError() const { return m_statusError; }
    const std::optional<BillingServiceError>& operationError() const { return m_operationError; }
    const std::optional<BillingServiceError>& orderSynchronizationError() const
    {
        return m_orderSynchronizationError;
    }
    bool isPaymentPresented() const { return m_isPaymentPresented; }
    const std::optional<QDateTime>& backgroundFollowUpUntil() const { return m_backgroundFollowUpUntil; }

    // The operation error, else the status error, else the offer error.
    std::optional<BillingServiceError> error() const;
    // The status, unless an operation or status error is set or its state is unavailable.
    std::optional<BillingStatus> statusForDisplay() const;

    // Fetches offer and status again (joins a refresh under way).
    QCoro::Task<> refresh();
    // Fetches the status only.
    QCoro::Task<> refreshUsage();
    // Refreshes, then looks up the account's current order once per generation.
    QCoro::Task<> refreshMembershipContext();
    // Cancels everything and forgets all billing state.
    void clearSensitiveState();

    // Shows an existing order, follows a pending one, or creates a new order.
    QCoro::Task<> beginPurchase();
    // Fetches the known order again; with progress the dialog shows that it synchronises.
    QCoro::Task<> synchronizeKnownOrder(bool showProgress);
    // Closes the dialog and follows a pending order for a while in the background.
    void closePayment();
    // Synchronises the order, then asks for a new QR code when the service allows it.
    QCoro::Task<> handlePaymentInlineAction();

Q_SIGNALS:
    void offerChanged();
    void statusChanged();
    void orderChanged();
    void paymentStateChanged();
    void isRefreshingChanged();
    void offerErrorChanged();
    void statusErrorChanged();
    void operationErrorChanged();
    void orderSynchronizationErrorChanged();
    void isPaymentPresentedChanged();
    void backgroundFollowUpUntilChanged();

private:
    // The parts it composes work on the published state and the shared machinery below.
    friend class BillingMembershipRefresh;
    friend class BillingPurchaseFlow;
    friend class BillingOrderFollowUp;

    enum class ErrorSource { offer, status, operation };
    using Self = QPointer<BillingCoordinator>;
    using Body = std::function<QCoro::Task<>(std::stop_token)>;

    // Whether a result may still be applied: the coordinator exists, no clearing happened
    // since `generation`, and the running task was not cancelled.
    static bool passes(const Self& self, quint64 generation, const std::stop_token& token);
    static bool isRunning(const Task<>& task) { return task.isValid() && !task.isFinished(); }
    // Waits for a shared task without letting its outcome reach the waiter.
    static QCoro::Task<> awaitQuietly(Task<> task);
    static std::optional<BillingServiceError::Code> mappedCode(const std::exception_ptr& error);
    // A failed order operation: a sign-in error is handled as one and false returned; any
    // other failure becomes the order's synchronization error and true is returned, the
    // caller then choosing the payment state.
    bool recordOrderFailure(
        const std::exception_ptr& error, quint64 generation, const std::stop_token& token);
    std::optional<BillingServiceError> handle(const std::exception_ptr& error, quint64 generation,
        ErrorSource source, const std::stop_token& token);

    // The shared-task pattern: joins the task in `slot` while it runs, otherwise starts `body`
    // as a new one there; waits for it either way. `slot` belongs to one of the parts, so it
    // lives as long as the coordinator does.
    QCoro::Task<> runShared(Task<>& slot, quint64 generation, Body body);

    // Shows an order the service answered with, as far as its state allows.
    void apply(const BillingOrder& order);

    void setOffer(std::optional<BillingOffer> value);
    void setStatus(std::optional<BillingStatus> value);
    void setOrder(std::optional<BillingOrder> value);
    void setPaymentState(BillingPaymentState value);
    void setIsRefreshing(bool value);
    void setOfferError(std::optional<BillingServiceError> value);
    void setStatusError(std::optional<BillingServiceError> value);
    void setOperationError(std::optional<BillingServiceError> value);
    void setOrderSynchronizationError(std::optional<BillingServiceError> value);
    void setIsPaymentPresented(bool value);
    void setBackgroundFollowUpUntil(std::optional<QDateTime> value);

    std::optional<BillingOffer> m_offer;
    std::optional<BillingStatus> m_status;
    std::optional<BillingOrder> m_order;
    BillingPaymentState m_paymentState = BillingPaymentState::idle;
    bool m_isRefreshing = false;
    std::optional<BillingServiceError> m_offerError;
    std::optional<BillingServiceError> m_statusError;
    std::optional<BillingServiceError> m_operationError;
    std::optional<BillingServiceError> m_orderSynchronizationError;
    bool m_isPaymentPresented = false;
    std::optional<QDateTime> m_backgroundFollowUpUntil;

    std::shared_ptr<BillingServing> m_service;
    IdempotencyKeyMaker m_makeIdempotencyKey;
    quint64 m_sessionGeneration = 0;

    // Offer, status and current-order discovery; the purchase sequence; following a known
    // order (synchronisation, polling, QR-code recovery).
    std::unique_ptr<BillingMembershipRefresh> m_refresh;
    std::unique_ptr<BillingPurchaseFlow> m_purchase;
    std::unique_ptr<BillingOrderFollowUp> m_followUp;
};

} // namespace vantro
