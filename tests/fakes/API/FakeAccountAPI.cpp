/*
 * Sends the account operations through one coroutine template, answer(), each with the Answer
 * member that holds its script and its record. The billing and report operations go through
 * unexpected(), which fails. In both, an exception is carried by the returned task and reaches the
 * caller when it awaits, not at the call itself.
 */
#include "API/FakeAccountAPI.h"

#include <stdexcept>

namespace vantro::test {

namespace {

// The Answer is taken by reference, so the fake must outlive the task. Input and token are taken
// by value because the coroutine may still need them after the caller's own are gone.
template <typename Input, typename Output>
QCoro::Task<Output> answer(FakeAccountAPI::Answer<Input, Output>& answer, Input input, std::stop_token token)
{
    // Recorded first, so the input can be seen while the hook waits and also when the call ends in
    // an error.
    answer.inputs.push_back(std::move(input));
    if (answer.before)
        co_await answer.before(token);
    // Checked before the output, so the error wins when both are set. Both are read after the
    // hook, so a test may still set them during the wait.
    if (answer.error)
        std::rethrow_exception(answer.error);
    if (!answer.output)
        throw std::logic_error("no answer set for this operation");
    // Copied, not moved out, so the same output answers later calls too.
    auto copy = *answer.output;
    co_return copy;
}

QCoro::Task<> passThrough()
{
    // Makes this a coroutine that finishes without waiting for anything.
    co_return;
}

template <typename Output> QCoro::Task<Output> unexpected()
{
    // The co_await is what makes this function a coroutine. Without it the throw would leave the
    // call directly instead of through the task.
    co_await passThrough();
    throw std::logic_error("operation not expected by this fake");
}

} // namespace

QCoro::Task<Operations::RequestSmsVerificationChallenge::Output>
FakeAccountAPI::requestSmsVerificationChallenge(
    Operations::RequestSmsVerificationChallenge::Input input, std::stop_token token)
{
    // Not a coroutine itself: the template's types follow from the member passed, and its task
    // goes straight to the caller.
    return answer(smsSend, std::move(input), std::move(token));
}

QCoro::Task<Operations::VerifySmsChallenge::Output> FakeAccountAPI::verifySmsChallenge(
    Operations::VerifySmsChallenge::Input input, std::stop_token token)
{
    return answer(smsVerify, std::move(input), std::move(token));
}

QCoro::Task<Operations::RefreshSession::Output> FakeAccountAPI::refreshSession(
    Operations::RefreshSession::Input input, std::stop_token token)
{
    return answer(refresh, std::move(input), std::move(token));
}

QCoro::Task<Operations::Logout::Output> FakeAccountAPI::logout(
    Operations::Logout::Input input, std::stop_token token)
{
    return answer(logoutAnswer, std::move(input), std::move(token));
}

QCoro::Task<Operations::GetCurrentAccount::Output> FakeAccountAPI::getCurrentAccount(
    Operations::GetCurrentAccount::Input input, std::stop_token token)
{
    return answer(currentAccount, std::move(input), std::move(token));
}

QCoro::Task<Operations::GetCurrentAccountContext::Output> FakeAccountAPI::getCurrentAccountContext(
    Operations::GetCurrentAccountContext::Input input, std::stop_token token)
{
    return answer(accountContext, std::move(input), std::move(token));
}

QCoro::Task<Operations::GetBillingOffer::Output> FakeAccountAPI::getBillingOffer(
    Operations::GetBillingOffer::Input, std::stop_token)
{
    // The input is dropped, so these operations leave no record a test could look at.
    return unexpected<Operations::GetBillingOffer::Output>();
}

QCoro::Task<Operations::GetBillingStatus::Output> FakeAccountAPI::getBillingStatus(
    Operations::GetBillingStatus::Input, std::stop_token)
{
    return unexpected<Operations::GetBillingStatus::Output>();
}

QCoro::Task<Operations::CreateBillingOrder::Output> FakeAccountAPI::createBillingOrder(
    Operations::CreateBillingOrder::Input, std::stop_token)
{
    return unexpected<Operations::CreateBillingOrder::Output>();
}

QCoro::Task<Operations::GetBillingOrder::Output> FakeAccountAPI::getBillingOrder(
    Operations::GetBillingOrder::Input, std::stop_token)
{
    return unexpected<Operations::GetBillingOrder::Output>();
}

QCoro::Task<Operations::GetCurrentBillingOrder::Output> FakeAccountAPI::getCurrentBillingOrder(
    Operations::GetCurrentBillingOrder::Input, std::stop_token)
{
    return unexpected<Operations::GetCurrentBillingOrder::Output>();
}

QCoro::Task<Operations::RecoverBillingOrderCode::Output> FakeAccountAPI::recoverBillingOrderCode(
    Operations::RecoverBillingOrderCode::Input, std::stop_token)
{
    return unexpected<Operations::RecoverBillingOrderCode::Output>();
}

QCoro::Task<Operations::CreateDiagnosticReport::Output> FakeAccountAPI::createDiagnosticReport(
    Operations::CreateDiagnosticReport::Input, std::stop_token)
{
    return unexpected<Operations::CreateDiagnosticReport::Output>();
}

} // namespace vantro::test
