/*
 * These tests send authentication calls through the real API client down to a scripted transport,
 * so they can check what goes on the wire: paths, headers and body text. The fixture queues
 * answers, calls the service, and then reads the sent requests and the diagnostic entries. The
 * tests also follow failures that arise in the client or below it: a token that cannot be sent, an
 * answer that cannot be decoded, and a request stopped in flight.
 */
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Support/CancellationError.h"
#include "Support/FakeWallClock.h"

#include "support/EventLoop.h"
#include "API/FakeAPITransport.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using Operation = AuthenticationDiagnosticLogger::Operation;
using Entry = std::tuple<Operation, QString, QString>;

// The production service over the real API client and a scripted transport.
struct ClientFixture {
    // The transport and the log vector are declared before the service, whose initialiser takes
    // the one and whose logger callback appends to the other.
    std::shared_ptr<test::FakeAPITransport> transport = std::make_shared<test::FakeAPITransport>();
    std::vector<Entry> logged;
    OpenAPIAuthenticationService service { QUrl("https://api.example.com"), transport,
        AuthenticationDiagnosticLogger(
            [this](Operation operation, const QString& stage, const QString& failure) {
                logged.emplace_back(operation, stage, failure);
            }),
        std::make_shared<FakeWallClock>() };
};

// This is for tests that look at the request and not at the outcome. Other exceptions, a
// cancellation among them, still escape and fail the test.
template <typename T> void finishQuietly(QCoro::Task<T> task)
{
    try {
        runUntilFinished(std::move(task));
    } catch (const AuthenticationServiceError&) {
    }
}

SMSChallenge challenge()
{
    return SMSChallenge(QStringLiteral("7K3M9Q2W5X8Z1B4C6D0E2F4G6H8J0K2M"), 300, 60, {});
}

TEST(OpenAPIAuthenticationServiceClientTest, BearerHeaderOnlyOnTheThreeTokenOperations)
{
    ClientFixture f;
    // One answer is queued for each of the six calls. Their content does not matter, since
    // finishQuietly drops the resulting service errors.
    for (int i = 0; i < 6; ++i)
        f.transport->enqueue(test::FakeAPITransport::response(418));
    finishQuietly(f.service.requestSMSChallenge(MainlandPhone(u"13800138000"), {}));
    finishQuietly(f.service.verifySMSChallenge(challenge(), SMSVerificationCode(u"123456"), {}));
    finishQuietly(f.service.refresh(SecretString("refresh-1"), "request-1", {}));
    finishQuietly(f.service.currentAccount(SecretString("access-1"), {}));
    finishQuietly(f.service.accountContext(SecretString("access-2"), {}));
    finishQuietly(f.service.logout(SecretString("access-3"), {}));

    const auto& sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 6);
    // The entries follow the order of the calls above, and nullopt means the header is absent. The
    // three access tokens differ, so a token reused from an earlier call would show up.
    const std::vector<std::pair<QByteArray, std::optional<QByteArray>>> expected {
        { "/v1/auth/sms/send", std::nullopt },
        { "/v1/auth/sms/verify", std::nullopt },
        { "/v1/auth/refresh", std::nullopt },
        { "/v1/auth/me", "Bearer access-1" },
        { "/v1/auth/account-context", "Bearer access-2" },
        { "/v1/auth/logout", "Bearer access-3" },
    };
    for (qsizetype i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(sent[i].request.path, expected[i].first);
        EXPECT_EQ(sent[i].request.headerFields.joinedValue("Authorization"), expected[i].second);
        EXPECT_FALSE(sent[i].request.headerFields.contains("Idempotency-Key"));
    }
    // The refresh request's identifier travels only in the body.
    ASSERT_TRUE(sent[2].body.has_value());
    // These checks match raw text, including the spaces around the colon, so a change in the JSON
    // formatting breaks them even if the content stays equal.
    EXPECT_TRUE(sent[2].body->contains("\"refreshRequestId\" : \"request-1\""))
        << sent[2].body->toStdString();
    EXPECT_TRUE(sent[0].body->contains("\"phone\" : \"+8613800138000\"")) << sent[0].body->toStdString();
    EXPECT_FALSE(sent[1].body->contains("inviteCode"));
}

TEST(OpenAPIAuthenticationServiceClientTest, MalformedAccessTokenNeverLeaves)
{
    ClientFixture f;
    // With this answer queued, logout would succeed if the request went out. The throw and the
    // empty sent list therefore show that the space in the token stopped it beforehand.
    f.transport->enqueue(test::FakeAPITransport::response(204));
    EXPECT_THROW(
        runUntilFinished(f.service.logout(SecretString("bad token"), {})), AuthenticationServiceError);
    EXPECT_TRUE(f.transport->sent().isEmpty());
}

// An HTML page in a 503 is refused inside the client: logged as a transport failure.
TEST(OpenAPIAuthenticationServiceClientTest, UnreadableAnswerIsATransportFailure)
{
    ClientFixture f;
    f.transport->enqueue(test::FakeAPITransport::response(503,
        HttpFields { { "Content-Type", "text/html" }, { "Retry-After", "90" } },
        QByteArray("<html>busy</html>")));
    try {
        runUntilFinished(f.service.requestSMSChallenge(MainlandPhone(u"13800138000"), {}));
        ADD_FAILURE() << "succeeded";
    } catch (const AuthenticationServiceError& error) {
        // The Retry-After of 90 does not reach the error: the body was refused, so the whole
        // answer is lost and no wait is reported.
        EXPECT_EQ(error, AuthenticationServiceError::serviceUnavailable());
    }
    EXPECT_EQ(f.logged,
        (std::vector<Entry> { { Operation::smsChallengeRequest, "transport", "transport_error" } }));
}

TEST(OpenAPIAuthenticationServiceClientTest, CancelledRequestEndsAsCancellationWithoutALogLine)
{
    ClientFixture f;
    test::Gate gate;
    f.transport->setGate(&gate);
    f.transport->enqueue(test::FakeAPITransport::response(418));
    std::stop_source stop;
    auto request = f.service.requestSMSChallenge(MainlandPhone(u"13800138000"), stop.get_token());
    // Stopping must wait until the request is held at the gate; otherwise the stop could come
    // before anything was in flight.
    ASSERT_TRUE(runUntil([&] { return gate.waitingCount() == 1; }));
    stop.request_stop();
    EXPECT_THROW(runUntilFinished(std::move(request)), CancellationError);
    // A cancellation is no failure, so the diagnostic log must stay empty.
    EXPECT_TRUE(f.logged.empty());
}

} // namespace
} // namespace vantro
