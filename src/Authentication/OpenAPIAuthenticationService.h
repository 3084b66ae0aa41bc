#pragma once

#include "API/APIProtocol.h"
#include "API/APITransport.h"
#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Authentication/AuthenticationServing.h"
#include "Support/Attempt.h"
#include "Support/WallClock.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Carries the six sign-in and session operations to the cloud HTTP API and turns every
// answer into the operation's result or exactly one AuthenticationServiceError (or a
// CancellationError when the caller's token stopped). Each call builds a fresh client: with
// a bearer-token middleware for the three operations that need the access token, without
// any for the others. It keeps no state between calls, never retries and never waits.
// Failures of the two sign-in operations are written to the authentication log; message
// texts from the server are never passed on. Tokens the server hands out are accepted only
// in RFC 6750 token form.
class OpenAPIAuthenticationService final : public AuthenticationServing {
public:
    using ClientFactory
        = std::function<std::shared_ptr<APIProtocol>(std::optional<SecretString> accessToken)>;

    OpenAPIAuthenticationService(ClientFactory clientFactory, AuthenticationDiagnosticLogger diagnosticLog,
        std::shared_ptr<const WallClock> now);

    // The production form: clients for `serverURL` over the shared transport `session`.
    OpenAPIAuthenticationService(QUrl serverURL, std::shared_ptr<APITransport> session,
        AuthenticationDiagnosticLogger diagnosticLog, std::shared_ptr<const WallClock> now);

    QCoro::Task<SMSChallenge> requestSMSChallenge(MainlandPhone phone, std::stop_token token) override;
    QCoro::Task<AuthenticatedSession> verifySMSChallenge(
        SMSChallenge challenge, SMSVerificationCode code, std::stop_token token) override;
    QCoro::Task<RefreshedSession> refresh(
        SecretString refreshToken, QString requestID, std::stop_token token) override;
    QCoro::Task<AccountSummary> currentAccount(SecretString accessToken, std::stop_token token) override;
    QCoro::Task<QString> accountContext(SecretString accessToken, std::stop_token token) override;
    QCoro::Task<> logout(SecretString accessToken, std::stop_token token) override;

private:
    // Turns an error thrown by a client call into the service's: a cancellation passes as
    // a new CancellationError, anything else is logged for the sign-in operations (when
    // `operation` is set) and becomes serviceUnavailable without a hint.
    [[noreturn]] void failFromThrown(const std::exception_ptr& error, const std::stop_token& token,
        std::optional<AuthenticationDiagnosticLogger::Operation> operation) const;

    // The answer of `operation` on a client that carries `accessToken` (or none); a call
    // that throws fails as failFromThrown() says.
    template <typename Output>
    QCoro::Task<Output> perform(std::optional<SecretString> accessToken,
        std::function<QCoro::Task<Output>(APIProtocol& client)> operation, std::stop_token token,
        std::optional<AuthenticationDiagnosticLogger::Operation> logged) const
    {
        const std::shared_ptr<APIProtocol> client = m_clientFactory(std::move(accessToken));
        QCoro::Task<Attempt<Output>> attempting = attempt(operation(*client));
        Attempt<Output> outcome = co_await std::move(attempting);
        if (outcome.failed())
            failFromThrown(outcome.error(), token, logged);
        co_return std::move(outcome).value();
    }

    ClientFactory m_clientFactory;
    AuthenticationDiagnosticLogger m_diagnosticLog;
    std::shared_ptr<const WallClock> m_now;
};

} // namespace vantro
