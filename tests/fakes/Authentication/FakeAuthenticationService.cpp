/*
 * Answers each authentication call through a handler set by the test, passing on the handler's
 * result or exception. The last four operations first record the tokens they receive, taken out of
 * their SecretString as plain strings. A missing handler makes a call fail, except for logout.
 */
#include "Authentication/FakeAuthenticationService.h"

#include "Authentication/AuthenticationServiceError.h"

namespace vantro::test {

namespace {

// Thrown inside a coroutine body, so the caller meets it on awaiting the task, not at the call.
[[noreturn]] void unexpectedCall()
{
    throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation);
}

} // namespace

QCoro::Task<SMSChallenge> FakeAuthenticationService::requestSMSChallenge(
    MainlandPhone phone, std::stop_token token)
{
    if (!onRequestSMSChallenge)
        unexpectedCall();
    co_return co_await onRequestSMSChallenge(std::move(phone), std::move(token));
}

QCoro::Task<AuthenticatedSession> FakeAuthenticationService::verifySMSChallenge(
    SMSChallenge challenge, SMSVerificationCode code, std::stop_token token)
{
    if (!onVerify)
        unexpectedCall();
    co_return co_await onVerify(std::move(challenge), std::move(code), std::move(token));
}

QCoro::Task<RefreshedSession> FakeAuthenticationService::refresh(
    SecretString refreshToken, QString requestID, std::stop_token token)
{
    refreshCalls.push_back({ refreshToken.reveal(), requestID });
    if (!onRefresh)
        unexpectedCall();
    // The handler takes the call by reference and may suspend; another refresh meanwhile can grow
    // refreshCalls and move its elements, so the reference must point at this copy in the
    // coroutine frame.
    const RefreshCall call = refreshCalls.back();
    co_return co_await onRefresh(call, std::move(token));
}

QCoro::Task<AccountSummary> FakeAuthenticationService::currentAccount(
    SecretString accessToken, std::stop_token)
{
    currentAccountTokens.push_back(accessToken.reveal());
    if (!onCurrentAccount)
        unexpectedCall();
    co_return co_await onCurrentAccount(accessToken.reveal());
}

QCoro::Task<QString> FakeAuthenticationService::accountContext(SecretString accessToken, std::stop_token)
{
    accountContextTokens.push_back(accessToken.reveal());
    if (!onAccountContext)
        unexpectedCall();
    co_return co_await onAccountContext(accessToken.reveal());
}

QCoro::Task<> FakeAuthenticationService::logout(SecretString accessToken, std::stop_token)
{
    logoutTokens.push_back(accessToken.reveal());
    if (!onLogout)
        co_return;
    co_await onLogout(accessToken.reveal());
}

} // namespace vantro::test
