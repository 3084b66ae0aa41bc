/*
 * Stands in for the billing service and holds every call until a test decides how it ends. Each
 * service method records a Call under its operation name and returns outcome(), which waits at the
 * call's gate and then throws the stored error or returns the stored value. A test either prepares
 * results with answer() or answerError(), used first in, first out per operation, or finishes a
 * held call itself. The names are plain strings, so a prepared name has to match the one the
 * method records.
 */
#include "ScriptedBillingService.h"

namespace vantro::billing_test {

void ScriptedBillingService::Call::succeed(std::any value)
{
    // The value and the flag are set before the gate opens, because the waiting coroutine may read
    // the result as soon as it is let through.
    m_value = std::move(value);
    m_finished = true;
    m_gate.open();
}

void ScriptedBillingService::Call::fail(BillingServiceError::Code code)
{
    failWith(std::make_exception_ptr(BillingServiceError(code)));
}

void ScriptedBillingService::Call::failWith(std::exception_ptr error)
{
    m_error = std::move(error);
    m_finished = true;
    m_gate.open();
}

void ScriptedBillingService::answer(const QString& operation, std::any value)
{
    m_prepared[operation].push_back(Prepared { std::move(value), nullptr });
}

void ScriptedBillingService::answerError(const QString& operation, BillingServiceError::Code code)
{
    m_prepared[operation].push_back(Prepared { {}, std::make_exception_ptr(BillingServiceError(code)) });
}

QList<std::shared_ptr<ScriptedBillingService::Call>> ScriptedBillingService::calls(
    const QString& operation) const
{
    QList<std::shared_ptr<Call>> matching;
    for (const auto& call : m_calls) {
        if (call->operation == operation)
            matching.append(call);
    }
    return matching;
}

QList<std::shared_ptr<ScriptedBillingService::Call>> ScriptedBillingService::held(
    const QString& operation) const
{
    QList<std::shared_ptr<Call>> matching;
    for (const auto& call : calls(operation)) {
        if (!call->isFinished())
            matching.append(call);
    }
    return matching;
}

std::shared_ptr<ScriptedBillingService::Call> ScriptedBillingService::record(
    QString operation, QString key, QString orderID)
{
    auto call = std::make_shared<Call>();
    call->operation = std::move(operation);
    call->idempotencyKey = std::move(key);
    call->orderID = std::move(orderID);
    // Listed before any prepared result is applied, so calls() also shows calls that were answered
    // at once.
    m_calls.append(call);
    // The lookup creates an empty queue for an operation without prepared results; such a call
    // stays held.
    auto& queue = m_prepared[call->operation];
    if (!queue.empty()) {
        Prepared prepared = std::move(queue.front());
        queue.pop_front();
        if (prepared.error)
            call->failWith(prepared.error);
        else
            call->succeed(std::move(prepared.value));
    }
    return call;
}

template <typename T>
QCoro::Task<T> ScriptedBillingService::outcome(std::shared_ptr<Call> call, std::stop_token token)
{
    QCoro::Task<> waiting = call->m_gate.wait(token);
    co_await std::move(waiting);
    if (call->m_error)
        std::rethrow_exception(call->m_error);
    // The stored type has to match T exactly, or any_cast throws. For fetchCurrentOrder a test has
    // to store a std::optional<BillingOrder>; a bare BillingOrder does not convert.
    co_return std::any_cast<T>(call->m_value);
}

QCoro::Task<BillingOffer> ScriptedBillingService::fetchOffer(std::stop_token token)
{
    // This method is not a coroutine itself, so the call is recorded at once, even before the
    // returned task is awaited. The same holds for the methods below.
    return outcome<BillingOffer>(record(QStringLiteral("fetchOffer")), std::move(token));
}

QCoro::Task<BillingStatus> ScriptedBillingService::fetchStatus(std::stop_token token)
{
    return outcome<BillingStatus>(record(QStringLiteral("fetchStatus")), std::move(token));
}

QCoro::Task<BillingOrder> ScriptedBillingService::createOrder(QString idempotencyKey, std::stop_token token)
{
    return outcome<BillingOrder>(
        record(QStringLiteral("createOrder"), std::move(idempotencyKey)), std::move(token));
}

QCoro::Task<BillingOrder> ScriptedBillingService::fetchOrder(BillingOrderID id, std::stop_token token)
{
    return outcome<BillingOrder>(record(QStringLiteral("fetchOrder"), {}, id.rawValue()), std::move(token));
}

QCoro::Task<std::optional<BillingOrder>> ScriptedBillingService::fetchCurrentOrder(std::stop_token token)
{
    return outcome<std::optional<BillingOrder>>(
        record(QStringLiteral("fetchCurrentOrder")), std::move(token));
}

QCoro::Task<BillingOrder> ScriptedBillingService::recoverOrder(
    BillingOrderID id, QString idempotencyKey, std::stop_token token)
{
    return outcome<BillingOrder>(
        record(QStringLiteral("recoverOrder"), std::move(idempotencyKey), id.rawValue()), std::move(token));
}

} // namespace vantro::billing_test
