#pragma once

#include "Billing/BillingServiceError.h"
#include "Billing/BillingServing.h"
#include "support/Gate.h"

#include <QHash>
#include <QList>
#include <QString>

#include <any>
#include <deque>
#include <exception>
#include <memory>

namespace vantro::billing_test {

// A billing service whose answers a test scripts: each operation answers at once from its
// queue of prepared answers, and when the queue is empty the call is held until the test
// finishes it, so calls can complete in any order. Every call is recorded.
class ScriptedBillingService final : public BillingServing {
public:
    class Call {
    public:
        QString operation;
        QString idempotencyKey;
        QString orderID;

        bool isFinished() const { return m_finished; }
        // Lets the held call return `value` (of the operation's result type) or fail.
        void succeed(std::any value);
        void fail(BillingServiceError::Code code);
        void failWith(std::exception_ptr error);

    private:
        friend class ScriptedBillingService;
        test::Gate m_gate;
        bool m_finished = false;
        std::any m_value;
        std::exception_ptr m_error;
    };

    // Prepared answers, taken in order by the next calls of `operation`.
    void answer(const QString& operation, std::any value);
    void answerError(const QString& operation, BillingServiceError::Code code);

    const QList<std::shared_ptr<Call>>& calls() const { return m_calls; }
    // The calls of one operation, in order.
    QList<std::shared_ptr<Call>> calls(const QString& operation) const;
    // The calls of one operation still held.
    QList<std::shared_ptr<Call>> held(const QString& operation) const;
    qsizetype count(const QString& operation) const { return calls(operation).size(); }

    QCoro::Task<BillingOffer> fetchOffer(std::stop_token token = {}) override;
    QCoro::Task<BillingStatus> fetchStatus(std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> createOrder(QString idempotencyKey, std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> fetchOrder(BillingOrderID id, std::stop_token token = {}) override;
    QCoro::Task<std::optional<BillingOrder>> fetchCurrentOrder(std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> recoverOrder(
        BillingOrderID id, QString idempotencyKey, std::stop_token token = {}) override;

private:
    struct Prepared {
        std::any value;
        std::exception_ptr error;
    };

    std::shared_ptr<Call> record(QString operation, QString key = {}, QString orderID = {});
    template <typename T> QCoro::Task<T> outcome(std::shared_ptr<Call> call, std::stop_token token);

    QList<std::shared_ptr<Call>> m_calls;
    QHash<QString, std::deque<Prepared>> m_prepared;
};

} // namespace vantro::billing_test
