#pragma once

#include "Authentication/AuthenticationServing.h"

#include <functional>
#include <vector>

namespace vantro::test {

// An authentication service whose answers the test writes: each operation calls its
// handler (a coroutine, so it may wait at a Gate). Calls are recorded with their arguments.
// An operation without a handler fails with protocolViolation. Do not replace a handler while
// a call to it is suspended: the coroutine lives in the handler.
class FakeAuthenticationService final : public AuthenticationServing {
public:
    struct RefreshCall {
        QString refreshToken;
        QString requestID;
    };

    QCoro::Task<SMSChallenge> requestSMSChallenge(MainlandPhone phone, std::stop_token token) override;
    QCoro::Task<AuthenticatedSession> verifySMSChallenge(
        SMSChallenge challenge, SMSVerificationCode code, std::stop_token token) override;
    QCoro::Task<RefreshedSession> refresh(
        SecretString refreshToken, QString requestID, std::stop_token token) override;
    QCoro::Task<AccountSummary> currentAccount(SecretString accessToken, std::stop_token token) override;
    QCoro::Task<QString> accountContext(SecretString accessToken, std::stop_token token) override;
    QCoro::Task<> logout(SecretString accessToken, std::stop_token token) override;

    std::function<QCoro::Task<SMSChallenge>(MainlandPhone, std::stop_token)> onRequestSMSChallenge;
    std::function<QCoro::Task<AuthenticatedSession>(SMSChallenge, SMSVerificationCode, std::stop_token)>
        onVerify;
    std::function<QCoro::Task<RefreshedSession>(const RefreshCall&, std::stop_token)> onRefresh;
    std::function<QCoro::Task<AccountSummary>(QString accessToken)> onCurrentAccount;
    std::function<QCoro::Task<QString>(QString accessToken)> onAccountContext;
    std::function<QCoro::Task<>(QString accessToken)> onLogout;

    std::vector<RefreshCall> refreshCalls;
    std::vector<QString> currentAccountTokens;
    std::vector<QString> accountContextTokens;
    std::vector<QString> logoutTokens;
};

} // namespace vantro::test
