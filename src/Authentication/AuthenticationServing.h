#pragma once

#include "Authentication/AccountSummary.h"
#include "Authentication/AuthenticatedSession.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/RefreshedSession.h"
#include "Authentication/SMSChallenge.h"
#include "Authentication/SMSVerificationCode.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace vantro {

// The cloud operations of sign-in and the session. Every operation throws
// AuthenticationServiceError, or CancellationError once its token stops.
class AuthenticationServing {
public:
    virtual ~AuthenticationServing() = default;

    // Asks the service to text a code to the number.
    virtual QCoro::Task<SMSChallenge> requestSMSChallenge(MainlandPhone phone, std::stop_token token) = 0;
    virtual QCoro::Task<AuthenticatedSession> verifySMSChallenge(
        SMSChallenge challenge, SMSVerificationCode code, std::stop_token token)
        = 0;
    // Rotates the session; `requestID` lets the service recognise a repeated attempt.
    virtual QCoro::Task<RefreshedSession> refresh(
        SecretString refreshToken, QString requestID, std::stop_token token)
        = 0;
    // The account, identity none.
    virtual QCoro::Task<AccountSummary> currentAccount(SecretString accessToken, std::stop_token token) = 0;
    // The account identifier, one that AccountIdentity::isValidAccountID accepts.
    virtual QCoro::Task<QString> accountContext(SecretString accessToken, std::stop_token token) = 0;
    // Ends the session on the service.
    virtual QCoro::Task<> logout(SecretString accessToken, std::stop_token token) = 0;
};

} // namespace vantro
