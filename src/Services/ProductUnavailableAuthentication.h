#pragma once

#include "Authentication/AuthenticationServing.h"
#include "Services/ProductUnavailableError.h"
#include <coroutine>

namespace vantro {

// The authentication service of a build without a service configuration: sign-in is
// refused as a protocol violation, every other call as the service being unavailable.
class ProductUnavailableAuthentication final : public AuthenticationServing {
public:
    QCoro::Task<SMSChallenge> requestSMSChallenge(MainlandPhone, std::stop_token) override
    {
        co_await std::suspend_never {};
        throwProductProtocolViolation();
    }
    QCoro::Task<AuthenticatedSession> verifySMSChallenge(
        SMSChallenge, SMSVerificationCode, std::stop_token) override
    {
        co_await std::suspend_never {};
        throwProductProtocolViolation();
    }
    QCoro::Task<RefreshedSession> refresh(SecretString, QString, std::stop_token) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<AccountSummary> currentAccount(SecretString, std::stop_token) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<QString> accountContext(SecretString, std::stop_token) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<> logout(SecretString, std::stop_token) override { co_return; }
};

} // namespace vantro
