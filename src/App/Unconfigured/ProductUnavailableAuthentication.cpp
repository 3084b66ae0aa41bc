/*
 * Answers authentication calls without reading their arguments. All but logout() return a task
 * from one coroutine template that throws the error chosen for that call; the task holds the error
 * until it is awaited, so nothing is thrown at the call itself.
 */
#include "App/Unconfigured/ProductUnavailableAuthentication.h"

#include "Authentication/AuthenticationServiceError.h"

namespace vantro {

using Code = AuthenticationServiceError::Code;

namespace {

QCoro::Task<> passThrough()
{
    co_return;
}

// A task that fails with `error` once awaited.
template <typename T> QCoro::Task<T> failing(AuthenticationServiceError error)
{
    // This co_await is what makes the function a coroutine. Without it the throw would leave at
    // the call, before the caller had a task to await.
    co_await passThrough();
    throw error;
}

} // namespace

QCoro::Task<SMSChallenge> ProductUnavailableAuthentication::requestSMSChallenge(
    MainlandPhone, std::stop_token)
{
    return failing<SMSChallenge>(AuthenticationServiceError(Code::protocolViolation));
}

QCoro::Task<AuthenticatedSession> ProductUnavailableAuthentication::verifySMSChallenge(
    SMSChallenge, SMSVerificationCode, std::stop_token)
{
    return failing<AuthenticatedSession>(AuthenticationServiceError(Code::protocolViolation));
}

QCoro::Task<RefreshedSession> ProductUnavailableAuthentication::refresh(
    SecretString, QString, std::stop_token)
{
    return failing<RefreshedSession>(AuthenticationServiceError::serviceUnavailable());
}

QCoro::Task<AccountSummary> ProductUnavailableAuthentication::currentAccount(SecretString, std::stop_token)
{
    return failing<AccountSummary>(AuthenticationServiceError::serviceUnavailable());
}

QCoro::Task<QString> ProductUnavailableAuthentication::accountContext(SecretString, std::stop_token)
{
    return failing<QString>(AuthenticationServiceError::serviceUnavailable());
}

QCoro::Task<> ProductUnavailableAuthentication::logout(SecretString, std::stop_token)
{
    co_return;
}

} // namespace vantro
