/*
 * Sends the sign-in and session requests through an API client and maps each answer to a result or
 * an exception. Each operation fills an Input, hands perform() a closure that calls the client,
 * and switches on the kind of the Output that comes back. Errors thrown by the call leave through
 * failFromThrown() before the switch is reached, so the switch deals with answered calls only.
 * Kinds that an operation does not treat itself go to failShared(), which maps them through
 * SharedCases. Anything that contradicts the expected contract, such as a malformed token or an
 * unknown reason, ends as protocolViolation.
 */
#include "Authentication/OpenAPIAuthenticationService.h"

#include "API/Client.h"
#include "API/SharedResponseCases.h"
#include "Authentication/AccountIdentity.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/BearerTokenMiddleware.h"
#include "Support/BearerTokenSyntax.h"
#include "Support/CancellationError.h"

namespace vantro {

namespace {

using Code = AuthenticationServiceError::Code;
using Operation = AuthenticationDiagnosticLogger::Operation;

// The attribute lets a case end in this call without a break or return, and no case falls through
// after it.
[[noreturn]] void fail(Code code)
{
    throw AuthenticationServiceError(code);
}

// Session state (401 of the four session operations).
AuthenticationServiceError sessionStateFailure(const Components::Schemas::SessionStateError& body)
{
    // Only this one code is told apart; any other value, including one added later, asks for a new
    // sign-in.
    if (rawValue(body.code) == u"SESSION_REPLACED")
        return AuthenticationServiceError(Code::sessionReplaced);
    return AuthenticationServiceError(Code::authenticationRequired); // AUTH_REQUIRED, SESSION_EXPIRED
}

// What the authentication service makes of the answers its operations share; a rate limit
// is every operation's own.
struct SharedCases {
    // A template because the response type differs between operations; it needs only a body.json
    // that can be read as a SessionStateError.
    AuthenticationServiceError unauthorized(const auto& response) const
    {
        return sessionStateFailure(response.body.json);
    }
    AuthenticationServiceError forbidden(const auto&) const
    {
        return AuthenticationServiceError(Code::accountDisabled);
    }
    AuthenticationServiceError serviceUnavailable(const auto&) const
    {
        return AuthenticationServiceError::serviceUnavailable();
    }
    // Ignores the status code it is given: whatever the number, the answer counts as a breach of
    // the contract.
    AuthenticationServiceError otherwise(std::optional<int>) const
    {
        return AuthenticationServiceError(Code::protocolViolation);
    }
};

// Closes the default branch of each operation's switch. The attribute relies on throwSharedCase()
// throwing for every output it gets; returning from here would be undefined behaviour.
template <typename Output> [[noreturn]] void failShared(const Output& output)
{
    throwSharedCase(output, SharedCases {});
}

// Tokens issued by the server must be usable as bearer credentials as they are.
SecretString issuedToken(const QString& token)
{
    // Checked before the token is wrapped, so a malformed one fails the whole sign-in or refresh
    // and the caller never receives a partly filled session.
    if (!BearerTokenSyntax::isValid(token))
        fail(Code::protocolViolation);
    return SecretString(token);
}

} // namespace

OpenAPIAuthenticationService::OpenAPIAuthenticationService(ClientFactory clientFactory,
    AuthenticationDiagnosticLogger diagnosticLog, std::shared_ptr<const WallClock> now)
    : m_clientFactory(std::move(clientFactory))
    , m_diagnosticLog(std::move(diagnosticLog))
    , m_now(std::move(now))
{
}

OpenAPIAuthenticationService::OpenAPIAuthenticationService(QUrl serverURL,
    std::shared_ptr<APITransport> session, AuthenticationDiagnosticLogger diagnosticLog,
    std::shared_ptr<const WallClock> now)
    : OpenAPIAuthenticationService(
        [serverURL = std::move(serverURL), session = std::move(session)](
            std::optional<SecretString> accessToken) {
            std::vector<std::shared_ptr<APIMiddleware>> middlewares;
            // The list is built anew for each client, so a token stays with the client it was
            // passed for, while the transport in `session` is shared by all of them.
            if (accessToken)
                middlewares.push_back(std::make_shared<BearerTokenMiddleware>(std::move(*accessToken)));
            return std::static_pointer_cast<APIProtocol>(std::make_shared<Client>(
                serverURL, APIClientConfiguration {}, session, std::move(middlewares)));
        },
        std::move(diagnosticLog), std::move(now))
{
}

void OpenAPIAuthenticationService::failFromThrown(
    const std::exception_ptr& error, const std::stop_token& token, std::optional<Operation> operation) const
{
    // Starts from the token because an aborted request may surface as an ordinary transport error;
    // once a stop was requested, any error counts as a cancellation. A CancellationError counts as
    // one even if this token was not stopped.
    bool cancelled = token.stop_requested();
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
    }
    if (cancelled)
        throw CancellationError();
    // Reached only when the call was not cancelled, so a cancelled sign-in leaves no entry in the
    // log. An error with code 7 is recorded as "url_error_7", one without a code as
    // "transport_error".
    if (operation) {
        const auto code = AuthenticationDiagnosticLogger::urlErrorCode(error);
        m_diagnosticLog.recordValue()(*operation, QStringLiteral("transport"),
            code ? QStringLiteral("url_error_%1").arg(*code) : QStringLiteral("transport_error"));
    }
    throw AuthenticationServiceError::serviceUnavailable();
}

QCoro::Task<SMSChallenge> OpenAPIAuthenticationService::requestSMSChallenge(
    MainlandPhone phone, std::stop_token token)
{
    namespace Operation_ = Operations::RequestSmsVerificationChallenge;
    Operation_::Input input;
    input.body.json.phone = phone.value();
    // The closure holds its own copies of the input and the stop token. Passing nullopt asks the
    // factory for a client without an access token, and naming the operation makes perform() log a
    // call that throws.
    QCoro::Task<Operation_::Output> answering = perform<Operation_::Output>(
        std::nullopt,
        [input, token](APIProtocol& client) { return client.requestSmsVerificationChallenge(input, token); },
        token, Operation::smsChallengeRequest);
    const std::optional<Operation_::Output> output = co_await std::move(answering);

    switch (output->kind()) {
    case Operation_::Output::Case::ok: {
        const auto& accepted = output->ok()->body.json;
        // The two numbers are fixed here, not read from the answer. The clock is read after the
        // answer has arrived, not when the request was sent.
        co_return SMSChallenge(accepted.challengeId, 300, 60, m_now->now());
    }
    case Operation_::Output::Case::badRequest:
        fail(Code::invalidPhone);
    case Operation_::Output::Case::tooManyRequests: {
        const auto& body = output->tooManyRequests()->body.json;
        const qint64 wait = body.retryAfterSeconds;
        // Tested before the reason, so a wait of 0 or less is a protocol violation even when the
        // reason is a known one.
        if (wait < 1)
            fail(Code::protocolViolation);
        // The reason is optional: without it the limit is still reported with its wait, just not
        // as a particular kind.
        if (!body.reason)
            throw AuthenticationServiceError::tooManyRequests(wait);
        const QStringView reason = rawValue(*body.reason);
        if (reason == u"send_cooldown")
            throw AuthenticationServiceError::sendCooldown(wait);
        if (reason == u"send_quota")
            throw AuthenticationServiceError::sendQuotaLimited(wait);
        fail(Code::protocolViolation); // a verification limit on a send
    }
    case Operation_::Output::Case::serviceUnavailable: {
        const auto& response = *output->serviceUnavailable();
        m_diagnosticLog.recordValue()(
            Operation::smsChallengeRequest, QStringLiteral("response"), QStringLiteral("http_503"));
        // Kept as the server sent it; whoever turns it into a deadline saturates it.
        std::optional<qint64> wait = response.body.json.retryAfterSeconds;
        // The body takes precedence over the header: 30 in the body and 60 in the header gives 30.
        // With neither, the error carries no wait.
        if (!wait)
            wait = response.headers.retryAfter;
        throw AuthenticationServiceError::serviceUnavailable(wait);
    }
    case Operation_::Output::Case::undocumented:
        // Handled here and not left to failShared(), which has no access to the log and could not
        // record the status.
        m_diagnosticLog.recordUndocumentedResponse(
            Operation::smsChallengeRequest, output->undocumented()->statusCode);
        fail(Code::protocolViolation);
    default:
        failShared(*output);
    }
}

QCoro::Task<AuthenticatedSession> OpenAPIAuthenticationService::verifySMSChallenge(
    SMSChallenge challenge, SMSVerificationCode code, std::stop_token token)
{
    namespace Operation_ = Operations::VerifySmsChallenge;
    Operation_::Input input;
    input.body.json.challengeId = challenge.id();
    input.body.json.verificationCode = code.value();
    QCoro::Task<Operation_::Output> answering = perform<Operation_::Output>(
        std::nullopt, [input, token](APIProtocol& client) { return client.verifySmsChallenge(input, token); },
        token, Operation::smsChallengeVerification);
    const std::optional<Operation_::Output> output = co_await std::move(answering);

    switch (output->kind()) {
    case Operation_::Output::Case::ok: {
        const auto& success = output->ok()->body.json;
        AuthenticatedSession session;
        session.account
            = AccountSummary { success.account.maskedPhone, success.account.loggedIn, std::nullopt };
        session.accessToken = issuedToken(success.session.access.accessToken);
        // Both lifetimes are constants of this client and are not read from the answer: 900
        // seconds are 15 minutes, and 2592000 seconds are 30 days (30 x 86400). refresh() uses the
        // same two values, so they must be changed together.
        session.accessExpiresInSeconds = 900;
        session.refreshToken = issuedToken(success.session.refresh.refreshToken);
        session.refreshExpiresInSeconds = 2592000;
        // Both identifiers come from the access part of the session, as in refresh().
        session.deviceID = success.session.access.deviceId;
        session.sessionID = success.session.access.sessionId;
        co_return session;
    }
    case Operation_::Output::Case::badRequest: {
        const auto& body = output->badRequest()->body.json;
        const std::optional<qint64> attempts = body.attemptsRemaining;
        // The count may be absent, but if present it must lie between 0 and 4. This comes before
        // the reason is looked at, so a count of 5 is a protocol violation even with the reason
        // "expired".
        if (attempts && (*attempts < 0 || *attempts > 4))
            fail(Code::protocolViolation);
        // An answer without a reason is treated as the least specific one, which does not say
        // whether the code was wrong or too old.
        const QStringView reason = body.reason ? rawValue(*body.reason) : QStringView(u"invalid_or_expired");
        if (reason == u"invalid_or_expired")
            fail(Code::verificationCodeInvalidOrExpired);
        if (reason == u"expired")
            fail(Code::smsChallengeExpired);
        if (reason == u"exhausted") {
            // Exhausted must come with a count of exactly 0. An absent count does not compare
            // equal to 0, so it is rejected just like a count of 1 to 4, which would contradict
            // the reason.
            if (attempts == 0)
                fail(Code::smsChallengeExhausted);
            fail(Code::protocolViolation);
        }
        // The count is needed for the error: "incorrect" with 2 gives verificationIncorrect(2),
        // while "incorrect" without a count drops to the protocol violation below.
        if (reason == u"incorrect" && attempts)
            throw AuthenticationServiceError::verificationIncorrect(*attempts);
        fail(Code::protocolViolation);
    }
    case Operation_::Output::Case::tooManyRequests: {
        const auto& body = output->tooManyRequests()->body.json;
        const qint64 wait = body.retryAfterSeconds;
        if (wait < 1)
            fail(Code::protocolViolation);
        if (!body.reason)
            throw AuthenticationServiceError::tooManyRequests(wait);
        const QStringView reason = rawValue(*body.reason);
        if (reason == u"verification_retry")
            throw AuthenticationServiceError::verificationRetryLimited(wait);
        if (reason == u"verification_locked")
            throw AuthenticationServiceError::verificationLocked(wait);
        fail(Code::protocolViolation); // a sending limit on a verification
    }
    case Operation_::Output::Case::serviceUnavailable:
        m_diagnosticLog.recordValue()(
            Operation::smsChallengeVerification, QStringLiteral("response"), QStringLiteral("http_503"));
        // Carries no wait, unlike the 503 of requestSMSChallenge(), which passes the server's hint
        // on.
        throw AuthenticationServiceError::serviceUnavailable();
    default:
        failShared(*output);
    }
}

QCoro::Task<RefreshedSession> OpenAPIAuthenticationService::refresh(
    SecretString refreshToken, QString requestID, std::stop_token token)
{
    namespace Operation_ = Operations::RefreshSession;
    Operation_::Input input;
    input.body.json.refreshToken = refreshToken.reveal();
    input.body.json.refreshRequestId = requestID;
    // The first nullopt leaves out the access token, as the refresh token travels in the body; the
    // second keeps a call that throws out of the sign-in log.
    QCoro::Task<Operation_::Output> answering = perform<Operation_::Output>(
        std::nullopt, [input, token](APIProtocol& client) { return client.refreshSession(input, token); },
        token, std::nullopt);
    const std::optional<Operation_::Output> output = co_await std::move(answering);

    switch (output->kind()) {
    case Operation_::Output::Case::ok: {
        const auto& session = output->ok()->body.json.session;
        RefreshedSession refreshed;
        refreshed.accessToken = issuedToken(session.access.accessToken);
        refreshed.accessExpiresInSeconds = 900;
        refreshed.refreshToken = issuedToken(session.refresh.refreshToken);
        refreshed.refreshExpiresInSeconds = 2592000;
        refreshed.deviceID = session.access.deviceId;
        refreshed.sessionID = session.access.sessionId;
        co_return refreshed;
    }
    case Operation_::Output::Case::conflict:
        fail(Code::sessionReplayed);
    case Operation_::Output::Case::tooManyRequests:
        // No bound here: the session manager decides what to do with the wait.
        throw AuthenticationServiceError::tooManyRequests(
            output->tooManyRequests()->body.json.retryAfterSeconds);
    default:
        failShared(*output);
    }
}

QCoro::Task<AccountSummary> OpenAPIAuthenticationService::currentAccount(
    SecretString accessToken, std::stop_token token)
{
    namespace Operation_ = Operations::GetCurrentAccount;
    Operation_::Input input;
    // accessToken is moved into the client here and must not be read again further down.
    QCoro::Task<Operation_::Output> answering = perform<Operation_::Output>(
        std::move(accessToken),
        [input, token](APIProtocol& client) { return client.getCurrentAccount(input, token); }, token,
        std::nullopt);
    const std::optional<Operation_::Output> output = co_await std::move(answering);

    switch (output->kind()) {
    case Operation_::Output::Case::ok: {
        const auto& profile = output->ok()->body.json;
        co_return AccountSummary { profile.maskedPhone, profile.loggedIn, std::nullopt };
    }
    default:
        failShared(*output);
    }
}

QCoro::Task<QString> OpenAPIAuthenticationService::accountContext(
    SecretString accessToken, std::stop_token token)
{
    namespace Operation_ = Operations::GetCurrentAccountContext;
    Operation_::Input input;
    QCoro::Task<Operation_::Output> answering = perform<Operation_::Output>(
        std::move(accessToken),
        [input, token](APIProtocol& client) { return client.getCurrentAccountContext(input, token); }, token,
        std::nullopt);
    const std::optional<Operation_::Output> output = co_await std::move(answering);

    switch (output->kind()) {
    case Operation_::Output::Case::ok: {
        const QString accountID = output->ok()->body.json.accountId;
        // The identifier is checked before it leaves this class, so callers get a well-formed one
        // or an error, never the raw text of the answer.
        if (!AccountIdentity::isValidAccountID(accountID))
            fail(Code::protocolViolation);
        co_return accountID;
    }
    case Operation_::Output::Case::undocumented: {
        const int status = output->undocumented()->statusCode;
        // A 404 or any status from 500 to 599 is reported as the service being unavailable, not as
        // a broken contract. Other undocumented statuses, such as 418 or 600, remain protocol
        // violations.
        if (status == 404 || (status >= 500 && status <= 599))
            throw AuthenticationServiceError::serviceUnavailable();
        fail(Code::protocolViolation);
    }
    default:
        failShared(*output);
    }
}

QCoro::Task<> OpenAPIAuthenticationService::logout(SecretString accessToken, std::stop_token token)
{
    namespace Operation_ = Operations::Logout;
    Operation_::Input input;
    QCoro::Task<Operation_::Output> answering = perform<Operation_::Output>(
        std::move(accessToken), [input, token](APIProtocol& client) { return client.logout(input, token); },
        token, std::nullopt);
    const std::optional<Operation_::Output> output = co_await std::move(answering);

    switch (output->kind()) {
    // Only a no-content answer completes the logout; every other answer, even a different success
    // status, throws through failShared().
    case Operation_::Output::Case::noContent:
        co_return;
    default:
        failShared(*output);
    }
}

} // namespace vantro
