#pragma once

#include "API/APIClientConfiguration.h"
#include "API/APIMiddleware.h"
#include "API/APIProtocol.h"
#include "API/APITransport.h"
#include "API/BillingAPIClient.h"
#include "API/DiagnosticReportAPIClient.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace vantro {

class APICallRunner;

// The client of the cloud HTTP API. It turns each operation's input into one request (path,
// method, "Idempotency-Key" where the operation has one, "Accept", and a JSON body with
// "Content-Type: application/json; charset=utf-8" where it has one), runs it through the
// middlewares and the transport against the base address, and reads the answer strictly
// into the operation's output. It holds no credentials and adds none: callers add
// "Authorization" through a middleware or a transport wrapper. It never retries.
//
// A Client never changes after construction; copies share the same transport and
// middlewares, and any number of calls may run at once.
class Client : public APIProtocol, public BillingAPIClient, public DiagnosticReportAPIClient {
public:
    Client(QUrl serverURL, APIClientConfiguration configuration, std::shared_ptr<APITransport> transport,
        std::vector<std::shared_ptr<APIMiddleware>> middlewares = {});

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

    using APIProtocol::getCurrentAccount;
    using APIProtocol::getCurrentAccountContext;
    using APIProtocol::logout;
    using APIProtocol::refreshSession;
    using APIProtocol::requestSmsVerificationChallenge;
    using APIProtocol::verifySmsChallenge;

    const QUrl& serverURL() const;

private:
    std::shared_ptr<const APICallRunner> m_runner;
};

} // namespace vantro
