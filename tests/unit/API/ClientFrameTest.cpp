/*
 * Checks what surrounds a single operation of the client: the middleware chain, the naming of
 * failures, cancellation, and the joining of base address and path. The client tests queue an
 * answer or an exception on the fixture's fake transport, run a call to its end, and then look at
 * what was thrown or what the transport recorded. RecordingMiddleware sits between client and
 * transport to observe, change or fail a request on its way down.
 */
#include "ClientOperationTable.h"
#include "ClientTestFixture.h"

#include "Support/CancellationError.h"
#include "support/Gate.h"

#include <stdexcept>

namespace vantro::testing_client {
namespace {

// Sets one header, records what it saw, and passes on.
class RecordingMiddleware : public APIMiddleware {
public:
    RecordingMiddleware(QByteArray name, QByteArray value)
        : m_name(std::move(name))
        , m_value(std::move(value))
    {
    }

    QCoro::Task<HttpResponse> intercept(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token, Next next) override
    {
        // Recorded before this middleware sets its own header, so the fields show what the ones
        // ahead of it left behind.
        seenFields = request.headerFields;
        seenOperationID = operationID;
        seenBaseURL = baseURL;
        request.headerFields.setValue(m_name, m_value);
        // Thrown before `next` is called, so neither a later middleware nor the transport runs.
        // The recorded fields are already filled in by then.
        if (failure)
            std::rethrow_exception(failure);
        co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
    }

    HttpFields seenFields;
    QString seenOperationID;
    QUrl seenBaseURL;
    // Null by default, which lets the request pass.
    std::exception_ptr failure;

private:
    QByteArray m_name;
    QByteArray m_value;
};

class ClientFrameTest : public ClientTestFixture { };

TEST_F(ClientFrameTest, MiddlewaresRunInOrderBeforeTheTransport)
{
    // Both write the same header with different values, so the value seen at each stage shows
    // which one has run.
    const auto first = std::make_shared<RecordingMiddleware>("Authorization", "Bearer first");
    const auto second = std::make_shared<RecordingMiddleware>("Authorization", "Bearer second");
    Client withMiddlewares(
        QUrl(QStringLiteral("https://api.example.test")), {}, transport, { first, second });
    transport->enqueue(jsonResponse(200, validBody("AccountProfile")));
    EXPECT_TRUE(
        test::runUntilFinished(withMiddlewares.getCurrentAccount(Operations::GetCurrentAccount::Input {}))
            .ok());

    // The first sees the request without the header, the second sees the first's value, and the
    // transport gets only the second's, because setValue() replaces instead of adding.
    EXPECT_FALSE(first->seenFields.contains("Authorization"));
    EXPECT_EQ(second->seenFields.values("Authorization"), QList<QByteArray> { "Bearer first" });
    EXPECT_EQ(first->seenOperationID, QStringLiteral("getCurrentAccount"));
    EXPECT_EQ(second->seenBaseURL, QUrl(QStringLiteral("https://api.example.test")));
    ASSERT_EQ(transport->sent().size(), 1);
    // Looked up in lower case although it was set as "Authorization": field names match whatever
    // their case.
    EXPECT_EQ(transport->sent().first().request.headerFields.values("authorization"),
        QList<QByteArray> { "Bearer second" });
}

// The cases share one transport, so its record of sent requests grows through the test. Each error
// must tell by its code where the call failed and still hand back the original exception.
TEST_F(ClientFrameTest, FailuresNameTheirCauseAndKeepTheUnderlyingError)
{
    // The transport fails.
    transport->enqueueError(std::make_exception_ptr(std::runtime_error("network down")));
    ClientError error = expectClientError(client.getBillingOffer(Operations::GetBillingOffer::Input {}));
    EXPECT_EQ(error.code(), ClientError::Code::transportFailed);
    EXPECT_EQ(error.operationID(), QStringLiteral("getBillingOffer"));
    // No response arrived, so there is no status to report.
    EXPECT_FALSE(error.statusCode());
    EXPECT_THROW(std::rethrow_exception(error.underlyingError()), std::runtime_error);
    EXPECT_STREQ(error.what(), "transport failed");

    // A middleware fails: nothing is sent.
    const auto failing = std::make_shared<RecordingMiddleware>("X", "1");
    failing->failure = std::make_exception_ptr(std::logic_error("no token"));
    Client withFailing(QUrl(QStringLiteral("https://api.example.test")), {}, transport, { failing });
    error = expectClientError(withFailing.logout(Operations::Logout::Input {}));
    EXPECT_EQ(error.code(), ClientError::Code::middlewareFailed);
    EXPECT_THROW(std::rethrow_exception(error.underlyingError()), std::logic_error);
    EXPECT_EQ(transport->sent().size(), 1); // only the first call reached the transport

    // A transport failure behind a middleware is still a transport failure.
    const auto passing = std::make_shared<RecordingMiddleware>("X", "1");
    Client withPassing(QUrl(QStringLiteral("https://api.example.test")), {}, transport, { passing });
    // The exception travels up through the middleware's co_await, and must not be taken for a
    // failure of the middleware itself.
    transport->enqueueError(std::make_exception_ptr(std::runtime_error("reset")));
    EXPECT_EQ(expectClientError(withPassing.logout(Operations::Logout::Input {})).code(),
        ClientError::Code::transportFailed);
}

// A cancelled call has to surface as CancellationError itself, not inside a ClientError as other
// failures do.
TEST_F(ClientFrameTest, CancellationPassesThroughUnwrapped)
{
    // Thrown by the transport, through a middleware.
    const auto passing = std::make_shared<RecordingMiddleware>("X", "1");
    Client withPassing(QUrl(QStringLiteral("https://api.example.test")), {}, transport, { passing });
    transport->enqueueError(std::make_exception_ptr(CancellationError()));
    EXPECT_THROW(test::runUntilFinished(withPassing.getBillingStatus(Operations::GetBillingStatus::Input {})),
        CancellationError);

    // Stopped while the transport waits.
    test::Gate gate;
    transport->setGate(&gate);
    std::stop_source stop;
    auto call = client.getBillingStatus(Operations::GetBillingStatus::Input {}, stop.get_token());
    // Waiting until the gate holds the call makes sure the stop arrives while the transport is
    // suspended, not before the request has reached it.
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
    stop.request_stop();
    EXPECT_THROW(test::runUntilFinished(std::move(call)), CancellationError);
}

// A trailing slash of the base is not doubled, port and path are kept, and query and fragment are
// dropped: a base ending in "/x?q=1#f" gives "/x/v1/auth/me".
TEST_F(ClientFrameTest, TheBaseAddressPathPrefixesEveryRequestPath)
{
    const struct {
        const char* base;
        const char* url;
    } rows[] = {
        { "https://api.example.test", "https://api.example.test/v1/auth/me" },
        { "https://api.example.test/", "https://api.example.test/v1/auth/me" },
        { "https://api.example.test/base", "https://api.example.test/base/v1/auth/me" },
        { "https://api.example.test:8443/a/b/", "https://api.example.test:8443/a/b/v1/auth/me" },
        { "https://api.example.test/x?q=1#f", "https://api.example.test/x/v1/auth/me" },
    };
    for (const auto& row : rows) {
        const HttpRequest request { "GET", "/v1/auth/me", {} };
        EXPECT_EQ(request.url(QUrl(QString::fromLatin1(row.base))).toEncoded(), QByteArray(row.url))
            << row.base;
    }
}

} // namespace
} // namespace vantro::testing_client
