/*
 * Fails each billing call through one coroutine template, instantiated with that call's result
 * type. The methods are not coroutines themselves: they pass on its task and leave order IDs and
 * idempotency keys unread.
 */
#include "App/Unconfigured/UnavailableBillingService.h"

#include "Billing/BillingServiceError.h"

namespace vantro {

namespace {

// A coroutine, so the error reaches the caller when it awaits, like any other failure.
template <typename T> QCoro::Task<T> contractUnavailable()
{
    // Stays empty, so the throw is always reached; the co_return after it makes this a coroutine
    // without asking T for a default constructor.
    std::optional<T> never;
    if (!never)
        throw BillingServiceError(BillingServiceError::Code::contractUnavailable);
    co_return std::move(*never);
}

} // namespace

QCoro::Task<BillingOffer> UnavailableBillingService::fetchOffer(std::stop_token)
{
    return contractUnavailable<BillingOffer>();
}

QCoro::Task<BillingStatus> UnavailableBillingService::fetchStatus(std::stop_token)
{
    return contractUnavailable<BillingStatus>();
}

QCoro::Task<BillingOrder> UnavailableBillingService::createOrder(QString, std::stop_token)
{
    return contractUnavailable<BillingOrder>();
}

QCoro::Task<BillingOrder> UnavailableBillingService::fetchOrder(BillingOrderID, std::stop_token)
{
    return contractUnavailable<BillingOrder>();
}

QCoro::Task<std::optional<BillingOrder>> UnavailableBillingService::fetchCurrentOrder(std::stop_token)
{
    // T is itself an optional here, yet the caller gets the error, not an empty value.
    return contractUnavailable<std::optional<BillingOrder>>();
}

QCoro::Task<BillingOrder> UnavailableBillingService::recoverOrder(BillingOrderID, QString, std::stop_token)
{
    return contractUnavailable<BillingOrder>();
}

} // namespace vantro
