/*
 * Checks the authentication service that answers without a back end, by running each operation to
 * its end and comparing the error it throws. The two SMS operations report a protocol violation,
 * the token operations report the service as unavailable, and logout alone succeeds.
 */
#include "App/Unconfigured/ProductUnavailableAuthentication.h"
#include "Authentication/AuthenticationServiceError.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using Code = AuthenticationServiceError::Code;

// Turns the outcome of a task into a value that can be compared: the error if one was thrown,
// nullopt if the task finished. An exception of another type is not caught here and fails the
// test.
template <typename T> std::optional<AuthenticationServiceError> errorOf(QCoro::Task<T> task)
{
    try {
        runUntilFinished(std::move(task));
    } catch (const AuthenticationServiceError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(ProductUnavailableAuthenticationTest, AnswersEveryOperationAtOnceWithoutARequest)
{
    ProductUnavailableAuthentication service;
    const SMSChallenge challenge(QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), 300, 60, {});
    EXPECT_EQ(errorOf(service.requestSMSChallenge(MainlandPhone(u"13800138000"), {})),
        AuthenticationServiceError(Code::protocolViolation));
    EXPECT_EQ(errorOf(service.verifySMSChallenge(challenge, SMSVerificationCode(u"123456"), {})),
        AuthenticationServiceError(Code::protocolViolation));
    EXPECT_EQ(errorOf(service.refresh(SecretString("r"), "id", {})),
        AuthenticationServiceError::serviceUnavailable());
    EXPECT_EQ(errorOf(service.currentAccount(SecretString("a"), {})),
        AuthenticationServiceError::serviceUnavailable());
    EXPECT_EQ(errorOf(service.accountContext(SecretString("a"), {})),
        AuthenticationServiceError::serviceUnavailable());
    // Here nullopt is the expected result: logging out finishes normally although there is no
    // service to tell.
    EXPECT_EQ(errorOf(service.logout(SecretString("a"), {})), std::nullopt);
}

} // namespace
} // namespace vantro
