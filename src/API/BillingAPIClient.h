/*
 * Declares a stateless, purely abstract set of asynchronous calls, so code written against it
 * needs neither the client class nor its transport. Each call takes one operation's input and
 * returns a task that yields that operation's output.
 */
#pragma once

#include "API/Generated/Operations.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// How the billing service sees the API client: the six billing operations, with the
// signatures of Client's methods of the same names.
class BillingAPIClient {
public:
    virtual ~BillingAPIClient() = default;

    // Input and token are passed by value, so an implementation written as a coroutine keeps its
    // own copies across suspensions. The default token has no stop state and can never ask the
    // call to stop.
    virtual QCoro::Task<Operations::GetBillingOffer::Output> getBillingOffer(
        Operations::GetBillingOffer::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::GetBillingStatus::Output> getBillingStatus(
        Operations::GetBillingStatus::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::CreateBillingOrder::Output> createBillingOrder(
        Operations::CreateBillingOrder::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::GetBillingOrder::Output> getBillingOrder(
        Operations::GetBillingOrder::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::GetCurrentBillingOrder::Output> getCurrentBillingOrder(
        Operations::GetCurrentBillingOrder::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::RecoverBillingOrderCode::Output> recoverBillingOrderCode(
        Operations::RecoverBillingOrderCode::Input input, std::stop_token token = {})
        = 0;
};

} // namespace vantro
