#pragma once

#include "API/Generated/Operations.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// The operations of the cloud HTTP API, one asynchronous method per operation, named by its
// operationId. Each takes the operation's input and returns its output: a case for every
// response status, documented or not. A method throws only when no case can be produced
// (ClientError), and CancellationError when `token` stops first.
//
// The account operations can also be called with the input's members as arguments, the
// headers defaulting to the default accept list. A class that implements this interface
// brings those forms into its scope with `using APIProtocol::<operation>;`.
class APIProtocol {
public:
    virtual ~APIProtocol() = default;

    virtual QCoro::Task<Operations::RequestSmsVerificationChallenge::Output> requestSmsVerificationChallenge(
        Operations::RequestSmsVerificationChallenge::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::VerifySmsChallenge::Output> verifySmsChallenge(
        Operations::VerifySmsChallenge::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::RefreshSession::Output> refreshSession(
        Operations::RefreshSession::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::Logout::Output> logout(
        Operations::Logout::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::GetCurrentAccount::Output> getCurrentAccount(
        Operations::GetCurrentAccount::Input input, std::stop_token token = {})
        = 0;
    virtual QCoro::Task<Operations::GetCurrentAccountContext::Output> getCurrentAccountContext(
        Operations::GetCurrentAccountContext::Input input, std::stop_token token = {})
        = 0;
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
    virtual QCoro::Task<Operations::CreateDiagnosticReport::Output> createDiagnosticReport(
        Operations::CreateDiagnosticReport::Input input, std::stop_token token = {})
        = 0;

    // The account operations with the input's members as arguments.
    QCoro::Task<Operations::RequestSmsVerificationChallenge::Output> requestSmsVerificationChallenge(
        Operations::RequestSmsVerificationChallenge::Input::Headers headers,
        Operations::RequestSmsVerificationChallenge::Input::Body body, std::stop_token token = {});
    QCoro::Task<Operations::RequestSmsVerificationChallenge::Output> requestSmsVerificationChallenge(
        Operations::RequestSmsVerificationChallenge::Input::Body body, std::stop_token token = {});
    QCoro::Task<Operations::VerifySmsChallenge::Output> verifySmsChallenge(
        Operations::VerifySmsChallenge::Input::Headers headers,
        Operations::VerifySmsChallenge::Input::Body body, std::stop_token token = {});
    QCoro::Task<Operations::VerifySmsChallenge::Output> verifySmsChallenge(
        Operations::VerifySmsChallenge::Input::Body body, std::stop_token token = {});
    QCoro::Task<Operations::RefreshSession::Output> refreshSession(
        Operations::RefreshSession::Input::Headers headers, Operations::RefreshSession::Input::Body body,
        std::stop_token token = {});
    QCoro::Task<Operations::RefreshSession::Output> refreshSession(
        Operations::RefreshSession::Input::Body body, std::stop_token token = {});
    QCoro::Task<Operations::Logout::Output> logout(
        Operations::Logout::Input::Headers headers = {}, std::stop_token token = {});
    QCoro::Task<Operations::GetCurrentAccount::Output> getCurrentAccount(
        Operations::GetCurrentAccount::Input::Headers headers = {}, std::stop_token token = {});
    QCoro::Task<Operations::GetCurrentAccountContext::Output> getCurrentAccountContext(
        Operations::GetCurrentAccountContext::Input::Headers headers = {}, std::stop_token token = {});
};

} // namespace vantro
