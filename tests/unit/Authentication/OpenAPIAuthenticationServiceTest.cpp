/*
 * These tests check how the authentication service turns API outputs into results, errors and
 * diagnostic entries, using a fake API in place of the client. Most are tables: a case sets the
 * fake's output, calls one operation, and compares how it ended, with a fresh fixture so that
 * nothing carries over. The client factory records the token it is given, which shows whether an
 * operation was made with a credential. Later tests make the fake throw, to separate transport
 * failures from cancellation, and the last one compares the log file's text.
 */
#include "Authentication/OpenAPIAuthenticationService.h"
#include "API/ClientError.h"
#include "API/NetworkTransportError.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Support/CancellationError.h"
#include "Support/FakeWallClock.h"

#include "support/EventLoop.h"
#include "API/FakeAccountAPI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <tuple>
#include <vector>

namespace vantro {
namespace {

using test::runUntilFinished;
using Code = AuthenticationServiceError::Code;
using Operation = AuthenticationDiagnosticLogger::Operation;
namespace S = Components::Schemas;
namespace R = Components::Responses;
namespace Send = Operations::RequestSmsVerificationChallenge;
namespace Verify = Operations::VerifySmsChallenge;
namespace Refresh = Operations::RefreshSession;
namespace Me = Operations::GetCurrentAccount;
namespace Context = Operations::GetCurrentAccountContext;
namespace Logout = Operations::Logout;
using Entry = std::tuple<Operation, QString, QString>;

// The 32 characters form a valid identifier. The tests derive bad ones from it: left(31) is one
// short, an added character makes 33, and toLower keeps the length but leaves the alphabet.
const QString validID = QStringLiteral("7K3M9Q2W5X8Z1B4C6D0E2F4G6H8J0K2M");

// The service is declared last because its factory and logger callbacks write to members above it
// through this; for the same reason a fixture must not be copied or moved.
struct ServiceFixture {
    std::shared_ptr<test::FakeAccountAPI> api = std::make_shared<test::FakeAccountAPI>();
    std::shared_ptr<FakeWallClock> clock = std::make_shared<FakeWallClock>();
    // There is one entry for each client the service asks for, and nullopt stands for a client
    // without a token. The entries are plain strings so that they can be compared and printed.
    std::vector<std::optional<QString>> factoryTokens;
    std::vector<Entry> logged;
    OpenAPIAuthenticationService service { [this](std::optional<SecretString> token) {
                                              factoryTokens.push_back(
                                                  token ? std::optional(token->reveal()) : std::nullopt);
                                              // Whatever the token, the same fake is handed back,
                                              // so its recorded inputs cover the calls of the
                                              // whole test.
                                              return std::static_pointer_cast<APIProtocol>(api);
                                          },
        AuthenticationDiagnosticLogger(
            [this](Operation operation, const QString& stage, const QString& failure) {
                logged.emplace_back(operation, stage, failure);
            }),
        clock };
};

// How a call ended: nothing (success), an authentication error, or a cancellation.
struct Ending {
    // An empty error with cancelled false means success, so a default Ending is the successful
    // one. The helpers below never set both fields.
    std::optional<AuthenticationServiceError> error;
    bool cancelled = false;
    friend bool operator==(const Ending&, const Ending&) = default;
    // GoogleTest finds this by its name and argument type and uses it in failure messages, where
    // it would otherwise print raw bytes.
    friend void PrintTo(const Ending& ending, std::ostream* out)
    {
        if (ending.cancelled)
            *out << "cancelled";
        else if (ending.error)
            *out << *ending.error;
        else
            *out << "success";
    }
};

Ending failure(AuthenticationServiceError error)
{
    return Ending { error, false };
}
const Ending success {};

// Just the two expected exception types are translated; another one escapes and fails the test. A
// successful result is discarded, so tests that care about the value await the task directly with
// runUntilFinished.
template <typename T> Ending endingOf(QCoro::Task<T> task)
{
    try {
        runUntilFinished(std::move(task));
    } catch (const AuthenticationServiceError& error) {
        return failure(error);
    } catch (const CancellationError&) {
        return Ending { std::nullopt, true };
    }
    return success;
}

MainlandPhone phone()
{
    return MainlandPhone(u"13800138000");
}

SMSChallenge challenge()
{
    // The challenge is built by hand, so verification can be tested without a send before it.
    return SMSChallenge(validID, 300, 60, FakeWallClock::defaultStart());
}

S::TooManyRequestsError tooMany(qint64 wait, std::optional<S::TooManyRequestsError::ReasonPayload> reason)
{
    S::TooManyRequestsError body;
    body.retryAfterSeconds = wait;
    body.reason = reason;
    return body;
}

// The header's 999 differs from the waits used in the cases. If the service took the header, a
// case with 45 in the body would report 999 and fail.
R::TooManyRequests tooManyResponse(qint64 wait, std::optional<S::TooManyRequestsError::ReasonPayload> reason)
{
    R::TooManyRequests response;
    response.body.json = tooMany(wait, reason);
    response.headers.retryAfter = 999; // never read for a 429
    return response;
}

Send::Output sendAccepted(const QString& id)
{
    R::SmsChallengeAccepted response;
    response.body.json.challengeId = id;
    return Send::Output::ok(response);
}

// Body and header waits are separate so that the cases can show which one wins. The message
// contains a phone number; the exact comparison of log lines at the end of this file would fail if
// any of it were logged.
Send::Output sendUnavailable(std::optional<qint64> body, std::optional<qint64> header)
{
    R::SmsSendUnavailable response;
    response.body.json.retryAfterSeconds = body;
    response.body.json.message = QStringLiteral("provider said 13800138000 failed");
    response.headers.retryAfter = header;
    return Send::Output::serviceUnavailable(response);
}

R::SessionStateFailure sessionState(S::SessionStateError::CodePayload code)
{
    R::SessionStateFailure response;
    response.body.json.code = code;
    return response;
}

// The depth counts the errors in the chain. Depth 1 is the bare network error, and depth 3 is that
// error inside two client errors, so the network code lies two levels below the thrown one.
std::exception_ptr transportFailure(QNetworkReply::NetworkError code, int depth)
{
    std::exception_ptr error
        = std::make_exception_ptr(NetworkTransportError(NetworkTransportError::Code::connectionFailed, code));
    // Starting at 1 accounts for the network error already made, so the loop adds depth - 1
    // wrappers, each holding the previous error as its cause.
    for (int level = 1; level < depth; ++level) {
        error = std::make_exception_ptr(ClientError(QStringLiteral("requestSmsVerificationChallenge"),
            ClientError::Code::transportFailed, std::nullopt, {}, error));
    }
    return error;
}

TEST(OpenAPIAuthenticationServiceTest, SmsSendAnswersBecomeChallengesOrErrors)
{
    using Reason = S::TooManyRequestsError::ReasonPayload;
    // The expected log is part of each case, because sending logs some failures and leaves others
    // out: the 400 and 429 answers add no entry, while a 503 or an undocumented status does.
    struct Case {
        const char* name;
        Send::Output output;
        Ending expected;
        std::vector<Entry> logged;
    };
    // Undocumented statuses end as protocol violations here, but the log keeps the number: 418
    // gives "http_418". The value 600 is not a valid HTTP status and is logged as
    // "unexpected_http_status".
    const auto undocumented
        = [](int status) { return Send::Output::undocumented(status, UndocumentedPayload {}); };
    // The 503 cases share this entry. With 20 in the body and 90 in the header the error carries
    // 20; with the header alone it carries 90; with neither it carries no wait. A huge wait is
    // passed on without being capped.
    const Entry http503 { Operation::smsChallengeRequest, "response", "http_503" };
    // An accepted identifier must have exactly 32 characters from an upper-case alphabet that
    // lacks U. A 429 must have a wait above 0 and a reason that belongs to sending: 45 with
    // sendQuota becomes sendQuotaLimited(45), while the two verification reasons are protocol
    // violations. With no reason at all, the general tooManyRequests(45) remains.
    const std::vector<Case> cases {
        { "accepted", sendAccepted(validID), success, {} },
        { "identifier of 31", sendAccepted(validID.left(31)),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "identifier of 33", sendAccepted(validID + u'0'),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "lower case", sendAccepted(validID.toLower()),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "letter U", sendAccepted(validID.left(31) + u'U'),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "phone invalid", Send::Output::badRequest(R::PhoneInvalid {}),
            failure(AuthenticationServiceError(Code::invalidPhone)), {} },
        { "429 wait 0", Send::Output::tooManyRequests(tooManyResponse(0, Reason::sendCooldown)),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "429 send quota", Send::Output::tooManyRequests(tooManyResponse(45, Reason::sendQuota)),
            failure(AuthenticationServiceError::sendQuotaLimited(45)), {} },
        { "429 send cooldown", Send::Output::tooManyRequests(tooManyResponse(45, Reason::sendCooldown)),
            failure(AuthenticationServiceError::sendCooldown(45)), {} },
        { "429 verification locked",
            Send::Output::tooManyRequests(tooManyResponse(45, Reason::verificationLocked)),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "429 verification retry",
            Send::Output::tooManyRequests(tooManyResponse(45, Reason::verificationRetry)),
            failure(AuthenticationServiceError(Code::protocolViolation)), {} },
        { "429 no reason", Send::Output::tooManyRequests(tooManyResponse(45, std::nullopt)),
            failure(AuthenticationServiceError::tooManyRequests(45)), {} },
        { "503 body and header", sendUnavailable(20, 90),
            failure(AuthenticationServiceError::serviceUnavailable(20)), { http503 } },
        { "503 header only", sendUnavailable(std::nullopt, 90),
            failure(AuthenticationServiceError::serviceUnavailable(90)), { http503 } },
        { "503 neither", sendUnavailable(std::nullopt, std::nullopt),
            failure(AuthenticationServiceError::serviceUnavailable()), { http503 } },
        { "503 huge wait kept", sendUnavailable(9'000'000'000, std::nullopt),
            failure(AuthenticationServiceError::serviceUnavailable(9'000'000'000)), { http503 } },
        { "418", undocumented(418), failure(AuthenticationServiceError(Code::protocolViolation)),
            { { Operation::smsChallengeRequest, "response", "http_418" } } },
        { "600", undocumented(600), failure(AuthenticationServiceError(Code::protocolViolation)),
            { { Operation::smsChallengeRequest, "response", "unexpected_http_status" } } },
        { "500", undocumented(500), failure(AuthenticationServiceError(Code::protocolViolation)),
            { { Operation::smsChallengeRequest, "response", "http_500" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        f.api->smsSend.output = c.output;
        EXPECT_EQ(endingOf(f.service.requestSMSChallenge(phone(), {})), c.expected);
        EXPECT_EQ(f.logged, c.logged);
        // This is an ASSERT because the next line reads the first input, which would be out of
        // bounds if the API had not been called.
        ASSERT_EQ(f.api->smsSend.inputs.size(), 1u);
        // The phone value holds the national number; the service must send it with the +86 prefix.
        EXPECT_EQ(f.api->smsSend.inputs[0].body.json.phone, "+8613800138000");
        // One client without a token was requested: the user is not signed in yet, so there is
        // nothing to send.
        EXPECT_EQ(f.factoryTokens, std::vector<std::optional<QString>> { std::nullopt });
    }
}

TEST(OpenAPIAuthenticationServiceTest, AcceptedChallengeCarriesFixedLifetimesAndTheClientTime)
{
    ServiceFixture f;
    // Moving the clock away from its start shows that the time in the challenge is read during the
    // call and is not a default.
    f.clock->advance(std::chrono::seconds(42));
    f.api->smsSend.output = sendAccepted(validID);
    const SMSChallenge received = runUntilFinished(f.service.requestSMSChallenge(phone(), {}));
    // The answer supplies just the identifier; the 300 and 60 are the service's own constants.
    EXPECT_EQ(
        received, SMSChallenge(validID, 300, 60, FakeWallClock::defaultStart() + std::chrono::seconds(42)));
}

TEST(OpenAPIAuthenticationServiceTest, VerificationAnswersBecomeSessionsOrErrors)
{
    using Reason = S::VerificationInvalidOrExpiredError::ReasonPayload;
    using TooManyReason = S::TooManyRequestsError::ReasonPayload;
    // Both fields are optional so that the cases can leave out either one and check how the
    // service treats an incomplete answer.
    const auto refused = [](std::optional<Reason> reason, std::optional<qint64> attempts) {
        R::VerificationInvalidOrExpired response;
        response.body.json.reason = reason;
        response.body.json.attemptsRemaining = attempts;
        return Verify::Output::badRequest(response);
    };
    // The waits reuse tooManyResponse, so its misleading header value is present in the
    // verification cases too.
    const auto limited = [](qint64 wait, std::optional<TooManyReason> reason) {
        return Verify::Output::tooManyRequests(tooManyResponse(wait, reason));
    };
    const auto violation = failure(AuthenticationServiceError(Code::protocolViolation));
    // Here a 503 is logged but an undocumented 500 is not, unlike in sending, where the same 500
    // adds an entry.
    struct Case {
        const char* name;
        Verify::Output output;
        Ending expected;
        std::vector<Entry> logged;
    };
    // The remaining attempts must fit the reason. With incorrect, 0 and 4 are accepted, while -1,
    // 5 and a missing count are violations. With exhausted, nothing but 0 will do. With expired
    // the count may be missing, but 7 is refused. A missing reason is treated like
    // invalidOrExpired. For a 429 the roles are reversed from sending: the send reasons are now
    // the violations.
    const std::vector<Case> cases {
        { "incorrect, 4 left", refused(Reason::incorrect, 4),
            failure(AuthenticationServiceError::verificationIncorrect(4)), {} },
        { "incorrect, 0 left", refused(Reason::incorrect, 0),
            failure(AuthenticationServiceError::verificationIncorrect(0)), {} },
        { "incorrect, 5 left", refused(Reason::incorrect, 5), violation, {} },
        { "incorrect, -1 left", refused(Reason::incorrect, -1), violation, {} },
        { "incorrect, count missing", refused(Reason::incorrect, std::nullopt), violation, {} },
        { "exhausted, 0 left", refused(Reason::exhausted, 0),
            failure(AuthenticationServiceError(Code::smsChallengeExhausted)), {} },
        { "exhausted, 1 left", refused(Reason::exhausted, 1), violation, {} },
        { "exhausted, count missing", refused(Reason::exhausted, std::nullopt), violation, {} },
        { "no reason", refused(std::nullopt, std::nullopt),
            failure(AuthenticationServiceError(Code::verificationCodeInvalidOrExpired)), {} },
        { "invalid or expired", refused(Reason::invalidOrExpired, 2),
            failure(AuthenticationServiceError(Code::verificationCodeInvalidOrExpired)), {} },
        { "expired", refused(Reason::expired, std::nullopt),
            failure(AuthenticationServiceError(Code::smsChallengeExpired)), {} },
        { "expired, 7 left", refused(Reason::expired, 7), violation, {} },
        { "429 retry", limited(30, TooManyReason::verificationRetry),
            failure(AuthenticationServiceError::verificationRetryLimited(30)), {} },
        { "429 locked", limited(600, TooManyReason::verificationLocked),
            failure(AuthenticationServiceError::verificationLocked(600)), {} },
        { "429 send cooldown", limited(30, TooManyReason::sendCooldown), violation, {} },
        { "429 send quota", limited(30, TooManyReason::sendQuota), violation, {} },
        { "429 no reason", limited(30, std::nullopt),
            failure(AuthenticationServiceError::tooManyRequests(30)), {} },
        { "429 wait 0", limited(0, TooManyReason::verificationRetry), violation, {} },
        { "503", Verify::Output::serviceUnavailable(R::ServiceUnavailable {}),
            failure(AuthenticationServiceError::serviceUnavailable()),
            { { Operation::smsChallengeVerification, "response", "http_503" } } },
        { "500 undocumented", Verify::Output::undocumented(500, UndocumentedPayload {}), violation, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        f.api->smsVerify.output = c.output;
        EXPECT_EQ(endingOf(f.service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), {})),
            c.expected);
        EXPECT_EQ(f.logged, c.logged);
        // The inputs must hold one entry before the following lines index into it.
        ASSERT_EQ(f.api->smsVerify.inputs.size(), 1u);
        EXPECT_EQ(f.api->smsVerify.inputs[0].body.json.challengeId, validID);
        EXPECT_EQ(f.api->smsVerify.inputs[0].body.json.verificationCode, "123456");
        // No invite code is given to the service, so the field must stay absent instead of being
        // sent empty.
        EXPECT_EQ(f.api->smsVerify.inputs[0].body.json.inviteCode, std::nullopt);
        // Verification, like sending, happens before there is an access token, so its client is
        // made without one.
        EXPECT_EQ(f.factoryTokens, std::vector<std::optional<QString>> { std::nullopt });
    }
}

// No lifetime is filled in here, yet the tests below expect 900 for the access token and 2592000
// for the refresh token, so those values do not depend on what a test puts in the bundle.
S::SessionBundle bundle(const QString& accessToken, const QString& refreshToken)
{
    S::SessionBundle session;
    session.access.accessToken = accessToken;
    session.access.deviceId = QStringLiteral("device-1");
    session.access.sessionId = QStringLiteral("session-1");
    session.refresh.refreshToken = refreshToken;
    return session;
}

TEST(OpenAPIAuthenticationServiceTest, SuccessfulVerificationAndRefreshBuildSessions)
{
    ServiceFixture f;
    R::AuthenticationSucceeded verified;
    verified.body.json.accountCreated = true;
    verified.body.json.account.maskedPhone = QStringLiteral("138****8000");
    verified.body.json.account.loggedIn = true;
    // This access token uses the punctuation a bearer token may contain, with the equals signs at
    // the end, so it guards against a check that is too strict. The refusals are tested further
    // down.
    verified.body.json.session = bundle("acc.ess-1_~+/==", "refresh-1");
    f.api->smsVerify.output = Verify::Output::ok(verified);
    EXPECT_EQ(runUntilFinished(f.service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), {})),
        (AuthenticatedSession { AccountSummary { "138****8000", true, std::nullopt },
            SecretString("acc.ess-1_~+/=="), 900, SecretString("refresh-1"), 2592000, "device-1",
            "session-1" }));

    // The same fixture goes on to a refresh, so the factory list checked at the end covers both
    // calls.
    R::SessionRotated rotated;
    rotated.body.json.session = bundle("access-2", "refresh-2");
    f.api->refresh.output = Refresh::Output::ok(rotated);
    EXPECT_EQ(runUntilFinished(f.service.refresh(SecretString("refresh-1"), "request-7", {})),
        (RefreshedSession {
            SecretString("access-2"), 900, SecretString("refresh-2"), 2592000, "device-1", "session-1" }));
    ASSERT_EQ(f.api->refresh.inputs.size(), 1u);
    // The refresh token and the request identifier travel in the body, as the refresh endpoint is
    // called without a bearer header.
    EXPECT_EQ(f.api->refresh.inputs[0].body.json.refreshToken, "refresh-1");
    EXPECT_EQ(f.api->refresh.inputs[0].body.json.refreshRequestId, "request-7");
    // Two entries without a token: neither verification nor refresh may attach an access token,
    // even though the first has just produced one.
    EXPECT_EQ(f.factoryTokens, (std::vector<std::optional<QString>> { std::nullopt, std::nullopt }));
}

// A token the server hands out that could not travel as a bearer credential is refused.
TEST(OpenAPIAuthenticationServiceTest, IssuedTokensMustBeBearerTokens)
{
    // The access tokens fail for being empty, for a space or a line break, or for an equals sign
    // at the start or in the middle; it is allowed only as trailing padding. The last two pairs
    // have a good access token and a bad refresh token, so both must be checked.
    const std::vector<std::pair<QString, QString>> cases {
        { "", "refresh" },
        { "access token", "refresh" },
        { "access\ntoken", "refresh" },
        { "=abc", "refresh" },
        { "abc=d", "refresh" },
        { "access", "" },
        { "access", "refresh\"" },
    };
    for (const auto& [access, refresh] : cases) {
        SCOPED_TRACE(access.toStdString() + " / " + refresh.toStdString());
        ServiceFixture f;
        // The same pair is tried through refresh and through verification, since both build a
        // session and neither may skip the check.
        R::SessionRotated rotated;
        rotated.body.json.session = bundle(access, refresh);
        f.api->refresh.output = Refresh::Output::ok(rotated);
        EXPECT_EQ(endingOf(f.service.refresh(SecretString("refresh-1"), "request-1", {})),
            failure(AuthenticationServiceError(Code::protocolViolation)));
        R::AuthenticationSucceeded verified;
        verified.body.json.session = bundle(access, refresh);
        f.api->smsVerify.output = Verify::Output::ok(verified);
        EXPECT_EQ(endingOf(f.service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), {})),
            failure(AuthenticationServiceError(Code::protocolViolation)));
    }
}

TEST(OpenAPIAuthenticationServiceTest, RefreshAnswersBecomeErrors)
{
    using State = S::SessionStateError::CodePayload;
    // The expected value is a bare error, not an Ending, because no answer in this table is a
    // success.
    struct Case {
        const char* name;
        Refresh::Output output;
        AuthenticationServiceError expected;
    };
    // Two rules differ from the SMS operations. A wait of 0 is passed on as tooManyRequests(0)
    // instead of being a violation, and the reason is ignored: 12 with sendQuota still gives
    // tooManyRequests(12). Of the 401 codes, expired and required both mean signing in again,
    // while replaced keeps an error of its own.
    const std::vector<Case> cases {
        { "400", Refresh::Output::badRequest(R::InvalidRequest {}),
            AuthenticationServiceError(Code::protocolViolation) },
        { "401 expired", Refresh::Output::unauthorized(sessionState(State::sessionExpired)),
            AuthenticationServiceError(Code::authenticationRequired) },
        { "401 required", Refresh::Output::unauthorized(sessionState(State::authRequired)),
            AuthenticationServiceError(Code::authenticationRequired) },
        { "401 replaced", Refresh::Output::unauthorized(sessionState(State::sessionReplaced)),
            AuthenticationServiceError(Code::sessionReplaced) },
        { "403", Refresh::Output::forbidden(R::AccountDisabled {}),
            AuthenticationServiceError(Code::accountDisabled) },
        { "409", Refresh::Output::conflict(R::SessionReplayed {}),
            AuthenticationServiceError(Code::sessionReplayed) },
        { "429 wait 0", Refresh::Output::tooManyRequests(tooManyResponse(0, std::nullopt)),
            AuthenticationServiceError::tooManyRequests(0) },
        { "429 with reason",
            Refresh::Output::tooManyRequests(
                tooManyResponse(12, S::TooManyRequestsError::ReasonPayload::sendQuota)),
            AuthenticationServiceError::tooManyRequests(12) },
        { "503", Refresh::Output::serviceUnavailable(R::ServiceUnavailable {}),
            AuthenticationServiceError::serviceUnavailable() },
        { "502", Refresh::Output::undocumented(502, UndocumentedPayload {}),
            AuthenticationServiceError(Code::protocolViolation) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        f.api->refresh.output = c.output;
        EXPECT_EQ(
            endingOf(f.service.refresh(SecretString("refresh-1"), "request-1", {})), failure(c.expected));
        // Refresh failures add no diagnostic entry, not even the 503 that sending and verification
        // do log.
        EXPECT_TRUE(f.logged.empty());
    }
}

TEST(OpenAPIAuthenticationServiceTest, AccountAnswersBecomeSummariesOrErrors)
{
    using State = S::SessionStateError::CodePayload;
    struct Case {
        const char* name;
        Me::Output output;
        Ending expected;
    };
    // The profile serves the success case in the table and the comparison of values after the
    // loop.
    R::CurrentAccount profile;
    profile.body.json.maskedPhone = QStringLiteral("139****1111");
    profile.body.json.loggedIn = true;
    // The 401, 403 and 503 answers map as they do for refresh. An undocumented 404 is a protocol
    // violation here, whereas the account context treats it as unavailable.
    const std::vector<Case> cases {
        { "200", Me::Output::ok(profile), success },
        { "401", Me::Output::unauthorized(sessionState(State::sessionReplaced)),
            failure(AuthenticationServiceError(Code::sessionReplaced)) },
        { "403", Me::Output::forbidden(R::AccountDisabled {}),
            failure(AuthenticationServiceError(Code::accountDisabled)) },
        { "503", Me::Output::serviceUnavailable(R::ServiceUnavailable {}),
            failure(AuthenticationServiceError::serviceUnavailable()) },
        { "404", Me::Output::undocumented(404, UndocumentedPayload {}),
            failure(AuthenticationServiceError(Code::protocolViolation)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        f.api->currentAccount.output = c.output;
        EXPECT_EQ(endingOf(f.service.currentAccount(SecretString("access-1"), {})), c.expected);
        // This operation needs a credential, so the factory must receive the caller's token
        // unchanged.
        EXPECT_EQ(f.factoryTokens, std::vector<std::optional<QString>> { QStringLiteral("access-1") });
        EXPECT_TRUE(f.logged.empty());
    }
    // The table shows only that a 200 succeeds, because endingOf drops the value. This second call
    // checks the summary itself.
    ServiceFixture f;
    f.api->currentAccount.output = Me::Output::ok(profile);
    EXPECT_EQ(runUntilFinished(f.service.currentAccount(SecretString("access-1"), {})),
        (AccountSummary { "139****1111", true, std::nullopt }));
}

TEST(OpenAPIAuthenticationServiceTest, AccountContextAnswersBecomeIdentifiersOrErrors)
{
    using State = S::SessionStateError::CodePayload;
    // The identifier is a parameter so that the same 200 answer can carry a well-formed or a
    // malformed one.
    const auto ok = [](const QString& id) {
        Context::Output::Ok response;
        response.body.json.accountId = id;
        return Context::Output::ok(response);
    };
    // For this operation an undocumented 404 or a 5xx status counts as the service being
    // unavailable, and other undocumented ones as a protocol violation.
    const auto undocumented
        = [](int status) { return Context::Output::undocumented(status, UndocumentedPayload {}); };
    const auto violation = failure(AuthenticationServiceError(Code::protocolViolation));
    const auto unavailable = failure(AuthenticationServiceError::serviceUnavailable());
    struct Case {
        const char* name;
        Context::Output output;
        Ending expected;
    };
    const std::vector<Case> cases {
        { "200", ok(validID), success },
        { "200 outside the alphabet", ok(validID.left(31) + u'I'), violation },
        { "200 lower case", ok(validID.toLower()), violation },
        { "400", Context::Output::badRequest(R::InvalidRequest {}), violation },
        { "401", Context::Output::unauthorized(sessionState(State::authRequired)),
            failure(AuthenticationServiceError(Code::authenticationRequired)) },
        { "403", Context::Output::forbidden(R::AccountDisabled {}),
            failure(AuthenticationServiceError(Code::accountDisabled)) },
        { "503", Context::Output::serviceUnavailable(R::ServiceUnavailable {}), unavailable },
        { "404", undocumented(404), unavailable },
        { "500", undocumented(500), unavailable },
        { "502", undocumented(502), unavailable },
        { "599", undocumented(599), unavailable },
        { "418", undocumented(418), violation },
        { "499", undocumented(499), violation },
        { "600", undocumented(600), violation },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        f.api->accountContext.output = c.output;
        EXPECT_EQ(endingOf(f.service.accountContext(SecretString("access-1"), {})), c.expected);
        // Failing calls must pass the token to the factory as well, so this is checked in every
        // case.
        EXPECT_EQ(f.factoryTokens, std::vector<std::optional<QString>> { QStringLiteral("access-1") });
    }
    // A separate call compares the returned identifier, which the table cannot see; it must come
    // back unchanged.
    ServiceFixture f;
    f.api->accountContext.output = ok(validID);
    EXPECT_EQ(runUntilFinished(f.service.accountContext(SecretString("access-1"), {})), validID);
}

TEST(OpenAPIAuthenticationServiceTest, LogoutAnswersBecomeNothingOrErrors)
{
    using State = S::SessionStateError::CodePayload;
    struct Case {
        const char* name;
        Logout::Output output;
        Ending expected;
    };
    // Success is the documented 204. A 200 looks harmless but is not documented for logout, so it
    // is a protocol violation and must not be taken as a completed logout.
    const std::vector<Case> cases {
        { "204", Logout::Output::noContent(Logout::Output::NoContent {}), success },
        { "401", Logout::Output::unauthorized(sessionState(State::sessionExpired)),
            failure(AuthenticationServiceError(Code::authenticationRequired)) },
        { "403", Logout::Output::forbidden(R::AccountDisabled {}),
            failure(AuthenticationServiceError(Code::accountDisabled)) },
        { "503", Logout::Output::serviceUnavailable(R::ServiceUnavailable {}),
            failure(AuthenticationServiceError::serviceUnavailable()) },
        { "200", Logout::Output::undocumented(200, UndocumentedPayload {}),
            failure(AuthenticationServiceError(Code::protocolViolation)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        f.api->logoutAnswer.output = c.output;
        EXPECT_EQ(endingOf(f.service.logout(SecretString("access-1"), {})), c.expected);
        // Logout is made with the access token of the session it ends, so the factory must receive
        // it.
        EXPECT_EQ(f.factoryTokens, std::vector<std::optional<QString>> { QStringLiteral("access-1") });
    }
}

// A thrown client error becomes serviceUnavailable without a hint; only the two sign-in
// operations log it, with the network error code found within three levels.
TEST(OpenAPIAuthenticationServiceTest, ThrownErrorsBecomeUnavailableAndSignInFailuresAreLogged)
{
    // The failure string is what the log should say. The error returned to the caller is the same
    // in all cases and is therefore not listed.
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString failure;
    };
    // The text is built from Qt's enumerator instead of a fixed number; TimeoutError has the value
    // 4, which gives "url_error_4".
    const QString timeout = QStringLiteral("url_error_%1").arg(int(QNetworkReply::TimeoutError));
    // The search looks at the thrown error and two levels of causes. With depth 3 the network code
    // is still found; with depth 4 it lies one level too deep and the entry falls back to
    // "transport_error". Errors without a network code in their chain, such as the refused body,
    // get the same fallback.
    const std::vector<Case> cases {
        { "network error itself", transportFailure(QNetworkReply::TimeoutError, 1), timeout },
        { "one level down", transportFailure(QNetworkReply::TimeoutError, 2), timeout },
        { "two levels down", transportFailure(QNetworkReply::HostNotFoundError, 3),
            QStringLiteral("url_error_%1").arg(int(QNetworkReply::HostNotFoundError)) },
        { "three levels down", transportFailure(QNetworkReply::TimeoutError, 4), "transport_error" },
        { "body refused",
            std::make_exception_ptr(ClientError(QStringLiteral("requestSmsVerificationChallenge"),
                ClientError::Code::bodyDecodingFailed, 503, {}, nullptr)),
            "transport_error" },
        { "anything else", std::make_exception_ptr(std::runtime_error("x")), "transport_error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        // All six operations are set to throw the same error, so one fixture can compare them side
        // by side.
        f.api->smsSend.error = c.error;
        f.api->smsVerify.error = c.error;
        f.api->refresh.error = c.error;
        f.api->currentAccount.error = c.error;
        f.api->accountContext.error = c.error;
        f.api->logoutAnswer.error = c.error;
        // The refused body came with status 503, yet this error carries no wait either: a thrown
        // error gives the caller no details.
        const auto unavailable = failure(AuthenticationServiceError::serviceUnavailable());
        EXPECT_EQ(endingOf(f.service.requestSMSChallenge(phone(), {})), unavailable);
        EXPECT_EQ(endingOf(f.service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), {})),
            unavailable);
        EXPECT_EQ(endingOf(f.service.refresh(SecretString("r"), "id", {})), unavailable);
        EXPECT_EQ(endingOf(f.service.currentAccount(SecretString("a"), {})), unavailable);
        EXPECT_EQ(endingOf(f.service.accountContext(SecretString("a"), {})), unavailable);
        EXPECT_EQ(endingOf(f.service.logout(SecretString("a"), {})), unavailable);
        // Six calls failed but two entries are expected, in the order of the calls. An entry from
        // refresh, logout or the account operations would make the vectors differ.
        EXPECT_EQ(f.logged,
            (std::vector<Entry> { { Operation::smsChallengeRequest, "transport", c.failure },
                { Operation::smsChallengeVerification, "transport", c.failure } }));
    }
}

TEST(OpenAPIAuthenticationServiceTest, CancellationPassesThroughWithoutALogLine)
{
    ServiceFixture f;
    // The client's own cancellation error.
    f.api->smsSend.error = std::make_exception_ptr(CancellationError());
    // A CancellationError from the API must reach the caller as it is, not turned into
    // serviceUnavailable like other thrown errors.
    EXPECT_EQ(endingOf(f.service.requestSMSChallenge(phone(), {})), (Ending { std::nullopt, true }));
    // A transport error after the caller stopped counts as the cancellation it caused.
    std::stop_source stop;
    // The stop comes before the call, so the token already reports it when the fake throws.
    // Without the stop, the same kind of transport error would end as serviceUnavailable and add a
    // log entry.
    stop.request_stop();
    f.api->smsVerify.error = transportFailure(QNetworkReply::OperationCanceledError, 2);
    EXPECT_EQ(
        endingOf(f.service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), stop.get_token())),
        (Ending { std::nullopt, true }));
    EXPECT_TRUE(f.logged.empty());
}

// The lines the service writes, byte for byte, through the production file logger.
TEST(OpenAPIAuthenticationServiceTest, LogLinesAreWrittenExactly)
{
    // The temporary directory is removed at the end of the test, so the log file must not be
    // needed after that. The Vantro folder inside it is not created here, which leaves that to the
    // logger.
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/Vantro/Vantro.log");
    // These epoch seconds give the timestamp in the expected lines. The clock is never advanced,
    // so the three lines share it.
    auto clock = std::make_shared<FakeWallClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1'741'064'767)));
    auto api = std::make_shared<test::FakeAccountAPI>();
    // The factory ignores its token because this test looks at the log alone; the fake is captured
    // by value and stays alive as long as the service holds the factory.
    OpenAPIAuthenticationService service(
        [api](std::optional<SecretString>) { return std::static_pointer_cast<APIProtocol>(api); },
        AuthenticationDiagnosticLogger::localTextFile(path,
            AuthenticationDiagnosticLogger::productionMaximumBytes,
            QJsonObject { { "CFBundleShortVersionString", "2.0.1" }, { "CFBundleVersion", "77" } }, clock),
        clock);

    api->smsSend.output = sendUnavailable(20, std::nullopt);
    // The ending is ignored on purpose: endingOf is used here to absorb the service error that
    // each of the three calls throws.
    endingOf(service.requestSMSChallenge(phone(), {}));
    api->smsSend.output = Send::Output::undocumented(418, UndocumentedPayload {});
    endingOf(service.requestSMSChallenge(phone(), {}));
    // At depth 2 the network error is one level below the client error, within the range of the
    // search, so the line can name its code.
    api->smsVerify.error = transportFailure(QNetworkReply::TimeoutError, 2);
    endingOf(service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), {}));

    // The service and its logger still exist at this point, so the lines must be in the file by
    // the time a call ends, not first when the logger is destroyed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The app and build values come from the JSON object given to the logger. The comparison
    // covers the whole file, so the provider's message, the wait of 20 or an extra line would make
    // it fail.
    EXPECT_EQ(file.readAll(),
        QByteArray("2025-03-04T05:06:07Z app=2.0.1 build=77 operation=sms_challenge_request stage=response "
                   "failure=http_503\n"
                   "2025-03-04T05:06:07Z app=2.0.1 build=77 operation=sms_challenge_request stage=response "
                   "failure=http_418\n"
                   "2025-03-04T05:06:07Z app=2.0.1 build=77 operation=sms_challenge_verification "
                   "stage=transport failure=url_error_")
            + QByteArray::number(int(QNetworkReply::TimeoutError)) + "\n");
}

} // namespace
} // namespace vantro
