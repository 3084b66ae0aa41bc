/*
 * Runs a whole purchase over real TLS, with only the tokens, the idempotency key and the clock
 * under the test's control. The server handler keeps one piece of state, the paid flag, which a
 * fetch of the order by its ID sets and which changes the next status answer. Advancing the fake
 * clock by one polling interval triggers that fetch, after which the recorded requests are checked
 * one by one. The second test leaves out the test authority and expects that no request gets
 * through.
 */
#include "BillingServiceTestSupport.h"

#include "Billing/BillingCoordinator.h"
#include "Billing/BillingServiceError.h"
#include "Billing/OpenAPIBillingService.h"
#include "Support/FakeClock.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

namespace vantro::billing_test {
namespace {

using namespace std::chrono_literals;

LoopbackHttpResponse json(int status, QByteArray body)
{
    LoopbackHttpResponse response = LoopbackHttpResponse::status(status);
    // The cookie is bait: a client that stored it would send it back, and the Cookie check on the
    // recorded requests would fail.
    response.header("Content-Type", "application/json; charset=utf-8")
        .header("Cache-Control", "no-store")
        .header("Set-Cookie", "session=tracking; Path=/; Secure")
        .body(std::move(body));
    return response;
}

// The production service and the coordinator against a loopback HTTPS server that plays the
// cloud billing API: a purchase from creation to paid.
TEST(BillingLoopbackPurchaseTest, PurchaseFromCreationToPaidOverTls)
{
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));

    bool paid = false;
    server.setHandler([&](const LoopbackHttpRequest& request) {
        const QString path = request.path();
        if (request.method == "GET" && path == QLatin1String("/v1/billing/offer"))
            return json(200, offerBody());
        // Before payment this is the trial status; afterwards it is an active membership, which
        // the coordinator needs to see before it reports success.
        if (request.method == "GET" && path == QLatin1String("/v1/billing/status")) {
            if (!paid)
                return json(200, statusBody());
            return json(200,
                R"({"kind":"monthly_membership","status":"active","remainingDurationMs":36000000,)"
                R"("purchaseAllowed":false,"membershipPurchase":{"paidAmountFen":2990,"currency":"CNY"}})");
        }
        if (request.method == "GET" && path == QLatin1String("/v1/billing/orders/current")) {
            // An empty 204 stands for no current order, so the purchase goes on to create one.
            LoopbackHttpResponse none = LoopbackHttpResponse::status(204);
            none.header("Cache-Control", "no-store");
            return none;
        }
        if (request.method == "POST" && path == QLatin1String("/v1/billing/orders"))
            return json(201, orderBody());
        if (request.method == "GET"
            && path == QLatin1String("/v1/billing/orders/") + QLatin1String(orderID)) {
            // The first poll of the order settles it, so a single polling interval is enough to
            // complete the purchase.
            paid = true;
            return json(200, orderBody(orderID, "paid"));
        }
        return LoopbackHttpResponse::status(404);
    });

    BillingSessionConfiguration configuration;
    configuration.sslConfiguration = authority.clientConfiguration();
    // The first three must be kept off the wire and the last one must pass. Header names are
    // case-insensitive in HTTP, so the upper-case AUTHORIZATION must not get past the filter or
    // add a second value beside the bearer token.
    configuration.additionalHeaders = HttpFields { { "Cookie", "injected=1" },
        { "AUTHORIZATION", "Basic abc" }, { "Cache-Control", "no-cache" }, { "X-Client-Build", "1.0.0" } };
    const auto tokens = std::make_shared<ScriptedTokenProvider>();
    const auto service = std::make_shared<OpenAPIBillingService>(tokens, server.url(), configuration);

    FakeContinuousClock clock;
    // The fixed key makes the Idempotency-Key header predictable, and sleeping on the fake clock
    // means polling waits until the test advances it.
    BillingCoordinator coordinator(
        service, [] { return QStringLiteral("3f0c1a52-7c1e-4d55-9a5e-0b6f3e1d2c4a"); },
        BillingCoordinator::currentDate, BillingCoordinator::sleepOn(clock));

    test::runUntilFinished(coordinator.beginPurchase(), 20s);
    ASSERT_EQ(coordinator.operationError(), std::nullopt);
    ASSERT_TRUE(coordinator.order().has_value());
    EXPECT_EQ(coordinator.order()->id.rawValue(), QLatin1String(orderID));
    EXPECT_EQ(coordinator.paymentState(), BillingPaymentState::qrReady);
    EXPECT_TRUE(coordinator.isPaymentPresented());

    // The poll and the status fetch after it still travel over the network, so the test has to
    // wait for the success state instead of checking it at once.
    clock.advance(BillingCoordinator::pollingInterval);
    ASSERT_TRUE(
        test::runUntil([&] { return coordinator.paymentState() == BillingPaymentState::success; }, 20s));
    EXPECT_TRUE(coordinator.status()->showsCurrentMembership());
    EXPECT_EQ(coordinator.order()->state, BillingOrderState::paid);
    // The paid body has no codeUrl, and the link from the pending order must not live on in the
    // stored one.
    EXPECT_EQ(coordinator.order()->codeURL, std::nullopt);

    QList<QByteArray> seen;
    for (const LoopbackHttpRequest& request : server.requests()) {
        seen.append(request.method + ' ' + request.target);
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.headerValues("Authorization"), QList<QByteArray> { "Bearer token-1" });
        EXPECT_FALSE(request.hasHeader("Cookie")) << "no cookie is ever sent, stored or injected";
        EXPECT_FALSE(request.hasHeader("Cache-Control"));
        EXPECT_EQ(request.header("X-Client-Build"), "1.0.0");
    }
    const QByteArray orderPath = QByteArrayLiteral("/v1/billing/orders/") + orderID;
    // Offer, status, current order and creation make four requests, then the poll and the second
    // status fetch make six.
    EXPECT_EQ(seen.size(), 6);
    EXPECT_TRUE(seen.contains("GET /v1/billing/offer"));
    EXPECT_TRUE(seen.contains("GET /v1/billing/orders/current"));
    EXPECT_TRUE(seen.contains("POST /v1/billing/orders"));
    EXPECT_TRUE(seen.contains("GET " + orderPath));
    EXPECT_EQ(seen.count("GET /v1/billing/status"), 2);

    for (const LoopbackHttpRequest& request : server.requests()) {
        if (request.method != "POST")
            continue;
        EXPECT_EQ(request.header("Idempotency-Key"), "3f0c1a52-7c1e-4d55-9a5e-0b6f3e1d2c4a");
        // Compares the raw bytes, so an extra field or a different JSON layout fails as well.
        EXPECT_EQ(request.body, "{\n  \"productId\" : \"vantro-monthly-cloud-10h\"\n}");
    }
}

// A server whose certificate the client does not trust is never talked to.
TEST(BillingLoopbackPurchaseTest, UntrustedServerIsServiceUnavailable)
{
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    server.setHandler([](const LoopbackHttpRequest&) { return json(200, offerBody()); });
    // Without a session configuration the client does not know the test authority, so the server's
    // certificate cannot be verified.
    OpenAPIBillingService service(std::make_shared<ScriptedTokenProvider>(), server.url());
    try {
        test::runUntilFinished(service.fetchOffer(), 20s);
        ADD_FAILURE() << "the offer arrived over an untrusted connection";
    } catch (const BillingServiceError& error) {
        EXPECT_EQ(error.code(), BillingServiceError::Code::serviceUnavailable);
    }
    // The handshake fails before any HTTP is sent, so the access token never leaves the client.
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace vantro::billing_test
