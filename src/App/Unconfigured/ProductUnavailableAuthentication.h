#pragma once

#include "Authentication/AuthenticationServing.h"

namespace vantro {

// The authentication service of a product whose configuration was refused: no request is
// ever made. Sign-in operations fail as a protocol violation, session operations as an
// unavailable service without a hint, and logout succeeds.
class ProductUnavailableAuthentication final : public AuthenticationServing {
public:
    QCoro::Task<SMSChallenge> requestSMSChallenge(MainlandPhone phone, std::stop_token token) override;
    QCoro::Task<AuthenticatedSession> verifySMSChallenge(
        SMSChallenge challenge, SMSVerificationCode code, std::stop_token token) override;
    QCoro::Task<RefreshedSession> refresh(
        SecretString refreshToken, QString requestID, std::stop_token token) override;
    QCoro::Task<AccountSummary> currentAccount(SecretString accessToken, std::stop_token token) override;
    QCoro::Task<QString> accountContext(SecretString accessToken, std::stop_token token) override;
    QCoro::Task<> logout(SecretString accessToken, std::stop_token token) override;
};

} // namespace vantro
