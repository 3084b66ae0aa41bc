/*
 * Drives the generated client through NetworkAPITransport over real TLS sockets, so request bytes,
 * certificate checks, the body cap, time-outs and cancellation are seen end to end. A test queues
 * answers on the loopback server, starts a call, runs the event loop until the task ends, then
 * checks the decoded output or the transport's error code and what server.requests() recorded.
 * Answers are used up in the order they were queued, so queue order has to match call order. The
 * fixture's certificate authority supplies both the server's and the client's TLS configuration.
 */
#include "ClientOperationTable.h"

#include "API/Client.h"
#include "API/ClientError.h"
#include "API/NetworkAPITransport.h"
#include "API/NetworkTransportError.h"
#include "Support/CancellationError.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedDefaultTLSConfiguration.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantro::testing_client {
namespace {

using namespace std::chrono_literals;

// The client over the real transport, against a loopback HTTPS server that trusts only a
// certificate authority made for the test.
class NetworkAPITransportTest : public ::testing::Test {
protected:
    // Listening happens here and not in a constructor because ASSERT_TRUE needs a function that
    // returns void; when it fails, GoogleTest skips the test body.
    void SetUp() override { ASSERT_TRUE(server.listen(authority.serverConfiguration())); }

    // Overwrites whatever sslConfiguration the caller put in the options, so a test about
    // certificates has to build its Client by hand. The other options pass through untouched.
    Client makeClient(NetworkAPITransport::Options options = {})
    {
        options.sslConfiguration = authority.clientConfiguration();
        return Client(server.url(QStringLiteral("/")), APIClientConfiguration {},
            std::make_shared<NetworkAPITransport>(std::move(options)));
    }

    static LoopbackHttpResponse json(int status, QByteArray body)
    {
        LoopbackHttpResponse response = LoopbackHttpResponse::status(status);
        response.header("Content-Type", "application/json; charset=utf-8").body(std::move(body));
        return response;
    }

    // The transport's own error behind a ClientError, or nothing.
    static std::optional<NetworkTransportError::Code> transportFailure(const ClientError& error)
    {
        // A ClientError with another code, such as a decoding failure, gives nothing and so cannot
        // equal an expected transport code in EXPECT_EQ.
        if (error.code() != ClientError::Code::transportFailed)
            return std::nullopt;
        // The type behind an exception_ptr only shows when it is rethrown. Anything other than a
        // NetworkTransportError lands in the catch-all and ends as nullopt.
        try {
            std::rethrow_exception(error.underlyingError());
        } catch (const NetworkTransportError& transport) {
            return transport.code();
        } catch (...) {
        }
        return std::nullopt;
    }

    // Runs a call that has to fail and reduces its ClientError to the transport's code. A call
    // that succeeds is recorded with ADD_FAILURE, since FAIL cannot be used in a function that
    // returns a value. An exception that is no ClientError passes through to the test.
    template <typename T> static std::optional<NetworkTransportError::Code> failureOf(QCoro::Task<T> task)
    {
        try {
            test::runUntilFinished(std::move(task));
        } catch (const ClientError& error) {
            return transportFailure(error);
        }
        ADD_FAILURE() << "the call did not fail";
        return std::nullopt;
    }

    // Declared before the server, so it is built first and destroyed last.
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
};

TEST_F(NetworkAPITransportTest, RoundTripsOverTls)
{
    Client client = makeClient();
    // Both answers are queued up front: the 201 goes to the POST, the 200 to the GET that follows
    // it.
    server.enqueue(json(201, validBody("BillingOrder")).header("Cache-Control", "no-store"));
    server.enqueue(json(200, validBody("AccountProfile")));

    Operations::CreateBillingOrder::Input order;
    order.headers.idempotencyKey = QString::fromLatin1(sampleIdempotencyKey);
    const auto created = test::runUntilFinished(client.createBillingOrder(order));
    // An assertion, not an expectation, because the next lines dereference the result.
    ASSERT_TRUE(created.created());
    EXPECT_EQ(created.created()->headers.cacheControl,
        Components::Responses::BillingOrderCreated::Headers::CacheControlPayload::noStore);
    EXPECT_EQ(created.created()->body.json.orderId, QStringLiteral("o-1"));

    const auto account
        = test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {}));
    ASSERT_TRUE(account.ok());
    EXPECT_TRUE(account.ok()->body.json.loggedIn);

    // Stops the test before requests()[0] and [1] could index past the end.
    ASSERT_EQ(server.requests().size(), 2);
    const LoopbackHttpRequest& post = server.requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/v1/billing/orders");
    EXPECT_EQ(post.header("Idempotency-Key"), sampleIdempotencyKey);
    EXPECT_EQ(post.header("Accept"), "application/json");
    EXPECT_EQ(post.header("Content-Type"), "application/json; charset=utf-8");
    // The test never sets a product, so the id comes from the input type's default. The comparison
    // is byte for byte: a change in the writer's indentation or in the space before the colon
    // fails here.
    EXPECT_EQ(post.body, "{\n  \"productId\" : \"vantro-monthly-cloud-10h\"\n}");
    EXPECT_FALSE(post.hasHeader("Authorization"));
    const LoopbackHttpRequest& get = server.requests()[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.target, "/v1/auth/me");
    // Without a body there must be no Content-Type either; the POST above shows the opposite case.
    EXPECT_FALSE(get.hasHeader("Content-Type"));
    EXPECT_TRUE(get.body.isEmpty());
}

TEST_F(NetworkAPITransportTest, APostWithoutBodyAndRepeatedResponseFields)
{
    Client client = makeClient();
    server.enqueue(LoopbackHttpResponse::status(204));
    EXPECT_EQ(test::runUntilFinished(client.logout()), Operations::Logout::Output::noContent({}));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_FALSE(server.requests()[0].hasHeader("Content-Type"));
    EXPECT_TRUE(server.requests()[0].body.isEmpty());

    // Two "Retry-After" fields reach the reader as one list, which is no number.
    server.enqueue(
        json(429, validBody("TooManyRequestsError")).header("Retry-After", "5").header("Retry-After", "7"));
    Operations::RefreshSession::Input input;
    input.body.json.refreshToken = QStringLiteral("rt-1");
    try {
        // failureOf is no use here: it would turn a header failure into nullopt and hide which
        // ClientError code was thrown.
        test::runUntilFinished(client.refreshSession(input));
        ADD_FAILURE() << "two Retry-After fields were accepted";
    } catch (const ClientError& error) {
        EXPECT_EQ(error.code(), ClientError::Code::headerDecodingFailed);
    }
}

// The order id must stay one path segment. A slash inside it becomes %2F and a space %20, so "a/b
// c" arrives as "a%2Fb%20c". With a bare slash, "../x" would add a segment and could be resolved
// to a path outside /orders. "..." needs no escape, as only "." and ".." are dot segments.
TEST_F(NetworkAPITransportTest, EscapesReachTheServerAsSent)
{
    Client client = makeClient();
    for (const char* orderId : { "...", "../x", "a/b c" }) {
        // 418 is not documented for this operation, so the call ends as undocumented and no valid
        // order body is needed.
        server.enqueue(LoopbackHttpResponse::status(418));
        Operations::GetBillingOrder::Input input;
        input.path.orderId = QString::fromLatin1(orderId);
        const auto output = test::runUntilFinished(client.getBillingOrder(input));
        EXPECT_EQ(output.kind(), Operations::GetBillingOrder::Output::Case::undocumented);
    }
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].target, "/v1/billing/orders/...");
    EXPECT_EQ(server.requests()[1].target, "/v1/billing/orders/..%2Fx");
    EXPECT_EQ(server.requests()[2].target, "/v1/billing/orders/a%2Fb%20c");
}

TEST_F(NetworkAPITransportTest, RedirectsAreNotFollowedAndCookiesNotKept)
{
    Client client = makeClient();
    // The redirect points back at this same server, so following it would show up as a second
    // request.
    server.enqueue(LoopbackHttpResponse::status(302)
                       .header("Location", server.url(QStringLiteral("/elsewhere")).toEncoded())
                       .header("Set-Cookie", "session=abc; Path=/")
                       .body("moved"));
    // Queued before the first call on purpose: a transport that followed the redirect would
    // receive this 200 and the first output would be ok instead of undocumented.
    server.enqueue(json(200, validBody("AccountProfile")));
    const auto redirected
        = test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {}));
    ASSERT_TRUE(redirected.undocumented());
    EXPECT_EQ(redirected.undocumented()->statusCode, 302);
    ASSERT_TRUE(redirected.undocumented()->payload.body);
    EXPECT_EQ(redirected.undocumented()->payload.body->bytes(), "moved");
    // Checked before the second call, while one request is the right count.
    EXPECT_EQ(server.requests().size(), 1);

    EXPECT_TRUE(
        test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})).ok());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].target, "/v1/auth/me");
    // The cookie was set with Path=/, which covers /v1/auth/me, so a transport with a cookie jar
    // would have sent it here.
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

TEST_F(NetworkAPITransportTest, ABodyPastTheCapFailsWhileItArrives)
{
    NetworkAPITransport::Options options;
    options.maximumBodySize = 4096;
    Client client = makeClient(options);

    // Declared too long: refused on the head, before the body has come.
    server.enqueue(json(200, QByteArray(8192, ' ')).pauseAfter(200, 10s));
    EXPECT_EQ(failureOf(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})),
        NetworkTransportError::Code::bodyTooLarge);

    // No declared length: refused as the bytes pass the cap, long before the body would end.
    LoopbackHttpResponse unbounded = json(200, QByteArray(64 * 1024, ' '));
    // Sending stops after 8 KiB of a 64 KiB answer. That is already twice the cap of 4096, so the
    // refusal can rest on the bytes received.
    unbounded.withoutContentLength().pauseAfter(8 * 1024, 10s);
    server.enqueue(unbounded);
    EXPECT_EQ(failureOf(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})),
        NetworkTransportError::Code::bodyTooLarge);

    // At the cap exactly, the body is read.
    QByteArray atCap = validBody("AccountProfile");
    // Trailing spaces are legal after a JSON value, so padding changes the size and not the
    // meaning. The valid body must not be longer than 4096 itself, or there is nothing to pad and
    // the answer is over the cap.
    atCap += QByteArray(4096 - atCap.size(), ' ');
    server.enqueue(json(200, atCap));
    EXPECT_TRUE(
        test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})).ok());
}

TEST_F(NetworkAPITransportTest, DefaultCapIsOneMebibyte)
{
    Client client = makeClient();
    // One byte over: 1,048,577. Were it let through, the spaces would fail as JSON instead, and
    // failureOf would return nullopt rather than bodyTooLarge.
    server.enqueue(json(200, QByteArray(1024 * 1024 + 1, ' ')));
    EXPECT_EQ(failureOf(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})),
        NetworkTransportError::Code::bodyTooLarge);
}

TEST_F(NetworkAPITransportTest, AStalledServerTimesOutAndCancellationIsNoTimeOut)
{
    NetworkAPITransport::Options options;
    // Short enough to expire long before the 10 s delay below.
    options.inactivityTimeout = 400ms;
    Client client = makeClient(options);
    server.enqueue(json(200, validBody("AccountProfile")).delayBefore(10s));
    EXPECT_EQ(failureOf(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})),
        NetworkTransportError::Code::timedOut);

    // Bytes that keep arriving keep the request alive past the time-out (three pauses of
    // 150 ms outlast one time-out of 400 ms, each well inside it).
    LoopbackHttpResponse slow = json(200, validBody("AccountProfile"));
    // Added to each offset so that the pauses fall inside the body, after its 10th, 20th and 30th
    // byte.
    const qsizetype head = slow.headSize();
    slow.pauseAfter(head + 10, 150ms).pauseAfter(head + 20, 150ms).pauseAfter(head + 30, 150ms);
    server.enqueue(slow);
    EXPECT_TRUE(
        test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})).ok());

    // Uses the default options, so the 400 ms time-out above cannot end the call before the stop
    // does.
    Client patient = makeClient();
    server.enqueue(json(200, validBody("AccountProfile")).delayBefore(10s));
    std::stop_source stop;
    auto call = patient.getCurrentAccount(Operations::GetCurrentAccount::Input {}, stop.get_token());
    const qsizetype before = server.requests().size();
    // Waits until the server has recorded the request, so the stop hits a call in flight and not
    // one that has yet to send anything.
    ASSERT_TRUE(test::runUntil([&] { return server.requests().size() > before; }));
    stop.request_stop();
    // Cancellation surfaces as CancellationError itself, not wrapped in a ClientError as the
    // time-out above is.
    EXPECT_THROW(test::runUntilFinished(std::move(call)), CancellationError);
}

TEST_F(NetworkAPITransportTest, AnUntrustedCertificateIsRefused)
{
    // A second authority, made on the spot, which did not issue the server's certificate. The
    // client therefore has no chain to it.
    QSslConfiguration lax = TestCertificateAuthority().clientConfiguration();
    lax.setPeerVerifyMode(QSslSocket::VerifyNone); // forced back on by the transport
    NetworkAPITransport::Options options;
    options.sslConfiguration = lax;
    // Built by hand because makeClient would replace this configuration with the right one.
    Client client(server.url(QStringLiteral("/")), APIClientConfiguration {},
        std::make_shared<NetworkAPITransport>(std::move(options)));
    // Queued so that a handshake let through by mistake would lead to a successful call, which
    // failureOf reports.
    server.enqueue(json(200, validBody("AccountProfile")));
    EXPECT_EQ(failureOf(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})),
        NetworkTransportError::Code::tlsFailed);
    // The handshake fails before HTTP begins, so the server has no request to record.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Left without a configuration of its own, the transport takes the process's default when its
// first request goes out (not when it is made), and the peer is verified against it all the same:
// the server whose authority the default trusts by then is reached, a stranger's is refused.
TEST_F(NetworkAPITransportTest, TheDefaultConfigurationIsTakenAtTheFirstRequestAndStillVerifies)
{
    const TestCertificateAuthority stranger;
    // The refused turn comes first and queues no answer, so nothing is left over for the second
    // turn to pick up.
    for (const bool trusted : { false, true }) {
        SCOPED_TRACE(trusted ? "the server's authority trusted" : "another authority trusted");
        // Each turn needs a new transport, since one takes the default only at its first request.
        // It is made before the default is replaced below; a transport that read the default when
        // constructed would miss the change.
        Client client(server.url(QStringLiteral("/")), APIClientConfiguration {},
            std::make_shared<NetworkAPITransport>());
        QSslConfiguration defaults = (trusted ? authority : stranger).clientConfiguration();
        defaults.setPeerVerifyMode(QSslSocket::VerifyNone); // forced back on by the transport
        // Has to stay in scope until the call has finished, as the request is what reads the
        // default.
        const test::ScopedDefaultTLSConfiguration scoped(defaults);
        // The server lives across both turns and keeps its record, so counts are compared with
        // this starting point.
        const qsizetype before = server.requests().size();
        if (trusted) {
            server.enqueue(json(200, validBody("AccountProfile")));
            const auto account
                = test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {}));
            EXPECT_TRUE(account.ok());
            EXPECT_EQ(server.requests().size(), before + 1);
        } else {
            EXPECT_EQ(failureOf(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})),
                NetworkTransportError::Code::tlsFailed);
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

} // namespace
} // namespace vantro::testing_client
