/*
 * Declares an account client whose behaviour is public data. A test fills the Answer member of an
 * operation, runs the code that calls it, then reads the inputs from the same member. Each of
 * these operations has its own Answer, so scripting one does not affect the others. What is set
 * stays set: an answer is not used up by a call, unlike an entry in a queue.
 */
#pragma once

#include "API/APIProtocol.h"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vantro::test {

// An API client for the six account operations whose answers the test sets: each call
// records its input and answers with the output set for that operation, or throws the error
// set for it. The billing and report operations are not expected and throw logic_error.
class FakeAccountAPI final : public APIProtocol {
public:
    // Script and record of one operation. The types come from the operation, so an output meant
    // for another operation with a different type does not compile.
    template <typename Input, typename Output> struct Answer {
        // Given again on every call until changed. With neither this nor an error set, the call
        // throws logic_error.
        std::optional<Output> output;
        // When not null it is thrown even if an output is set, so it must be cleared before the
        // operation can succeed again.
        std::exception_ptr error;
        // In the order of the calls, one entry for each, failed ones included, so its size is the
        // number of calls.
        std::vector<Input> inputs;
        // When set, called before answering (for example to wait at a gate).
        std::function<QCoro::Task<>(std::stop_token)> before;
    };

    Answer<Operations::RequestSmsVerificationChallenge::Input,
        Operations::RequestSmsVerificationChallenge::Output>
        smsSend;
    Answer<Operations::VerifySmsChallenge::Input, Operations::VerifySmsChallenge::Output> smsVerify;
    Answer<Operations::RefreshSession::Input, Operations::RefreshSession::Output> refresh;
    // Cannot be named after its operation as plainly as the others: a data member and the function
    // logout() may not share a name.
    Answer<Operations::Logout::Input, Operations::Logout::Output> logoutAnswer;
    Answer<Operations::GetCurrentAccount::Input, Operations::GetCurrentAccount::Output> currentAccount;
    Answer<Operations::GetCurrentAccountContext::Input, Operations::GetCurrentAccountContext::Output>
        accountContext;

    // The default token can never be stopped. Default arguments follow the static type of the
    // object, so a call through APIProtocol uses the ones declared there, not these.
    QCoro::Task<Operations::RequestSmsVerificationChallenge::Output> requestSmsVerificationChallenge(
        Operations::RequestSmsVerificationChallenge::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::VerifySmsChallenge::Output> verifySmsChallenge(
        Operations::VerifySmsChallenge::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::RefreshSession::Output> refreshSession(
        Operations::RefreshSession::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::Logout::Output> logout(
        Operations::Logout::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::GetCurrentAccount::Output> getCurrentAccount(
        Operations::GetCurrentAccount::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::GetCurrentAccountContext::Output> getCurrentAccountContext(
        Operations::GetCurrentAccountContext::Input input, std::stop_token token = {}) override;
    // This operation and those below have no Answer member and end in logic_error. To script one,
    // give it a member here and pass that to answer() in the source file.
    QCoro::Task<Operations::GetBillingOffer::Output> getBillingOffer(
        Operations::GetBillingOffer::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::GetBillingStatus::Output> getBillingStatus(
        Operations::GetBillingStatus::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::CreateBillingOrder::Output> createBillingOrder(
        Operations::CreateBillingOrder::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::GetBillingOrder::Output> getBillingOrder(
        Operations::GetBillingOrder::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::GetCurrentBillingOrder::Output> getCurrentBillingOrder(
        Operations::GetCurrentBillingOrder::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::RecoverBillingOrderCode::Output> recoverBillingOrderCode(
        Operations::RecoverBillingOrderCode::Input input, std::stop_token token = {}) override;
    QCoro::Task<Operations::CreateDiagnosticReport::Output> createDiagnosticReport(
        Operations::CreateDiagnosticReport::Input input, std::stop_token token = {}) override;
};

} // namespace vantro::test
