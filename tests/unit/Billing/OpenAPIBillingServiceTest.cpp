/*
 * Runs OpenAPIBillingService over the real Client and a scripted transport, and checks both the
 * requests that go out and the result or error made of each answer. A test queues answers with
 * answer(), starts an operation, and lets outcome() run it to its end and reduce it to a short
 * string such as "ok" or an error name. Answers have to be queued before the call that uses them,
 * in the order of the requests. The token provider, the transport and the list of tokens given to
 * clients are fixture members, so a test can inspect them afterwards or replace them before it
 * makes a service.
 */
#include "BillingServiceTestSupport.h"

#include "API/Client.h"
#include "API/NetworkTransportError.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Billing/BillingServiceError.h"
#include "Billing/OpenAPIBillingService.h"
#include "Support/CancellationError.h"
#include "support/EventLoop.h"
#include "API/FakeAPITransport.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro::billing_test {
namespace {

using Code = BillingServiceError::Code;

// The service over the real API client and a scripted transport: what it sends, and what it
// makes of every answer.
class OpenAPIBillingServiceTest : public ::testing::Test {
protected:
    // The provider is handed over when the service is made, but the lambda captures this and reads
    // the fixture's transport each time a client is built. A test that swaps the provider
    // therefore has to call makeService() afterwards, and a service must not be used once the
    // fixture is gone.
    OpenAPIBillingService makeService()
    {
        return OpenAPIBillingService(tokens, [this](const QString& token) {
            // One entry per client built, in order, so the list shows which token each request
            // attempt was made with.
            clientTokens.append(token);
            return std::make_shared<Client>(
                QUrl(QStringLiteral("https://api.example")), APIClientConfiguration {}, transport);
        });
    }

    // Queues one answer. Without a body no Content-Type is set either, so answer(204) sends an
    // empty header list; with a body the type is JSON unless the test names another.
    void answer(int status, std::optional<QByteArray> body = std::nullopt,
        QByteArray contentType = "application/json")
    {
        HttpFields fields;
        if (body)
            fields.append("Content-Type", contentType);
        transport->enqueue(test::FakeAPITransport::response(status, fields, std::move(body)));
    }

    // What the call ended with: "ok", an error's case name, or "cancelled".
    template <typename T> static QString outcome(QCoro::Task<T> task)
    {
        // Only the two expected exception types become strings. Anything else leaves this function
        // and fails the test, so an unmapped error cannot pass for a known outcome.
        try {
            test::runUntilFinished(std::move(task));
            return QStringLiteral("ok");
        } catch (const BillingServiceError& error) {
            return billingServiceErrorCodeNames.rawValue(error.code());
        } catch (const CancellationError&) {
            return QStringLiteral("cancelled");
        }
    }

    // Uses the same name table as outcome(), so a test can state its expectation as a Code and
    // compare strings.
    static QString name(Code code) { return billingServiceErrorCodeNames.rawValue(code); }

    // The tests rely on the first token being "token-1" and on a refresh after a rejection giving
    // "token-2".
    std::shared_ptr<ScriptedTokenProvider> tokens = std::make_shared<ScriptedTokenProvider>();
    std::shared_ptr<test::FakeAPITransport> transport = std::make_shared<test::FakeAPITransport>();
    QList<QString> clientTokens;
};

using Call = std::function<QCoro::Task<void>(OpenAPIBillingService&)>;

// Awaits a task and discards its result, so that operations with different result types fit the
// one Call signature. An exception from the task passes through co_await to outcome(). Taking the
// task by value keeps it in this coroutine's frame until it has finished.
template <typename T> QCoro::Task<void> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Built once, on first use. The result of make() is dereferenced unchecked, so orderID has to
// remain an identifier that make() accepts.
const BillingOrderID& sampleID()
{
    static const BillingOrderID id = *BillingOrderID::make(QString::fromLatin1(orderID));
    return id;
}

// One service operation for the status table: how to call it, which answer counts as its success,
// and which conflict answer it knows.
struct Operation {
    const char* name;
    // The service is a parameter and not captured, because the table test makes a new service for
    // each combination.
    Call call;
    QByteArray successBody;
    int successStatus;
    QByteArray conflictBody; // the documented 409 body, or empty where 409 is undocumented
};

// The position in this list is significant: Row::expected in EveryOperationAndStatus is read by
// the same index. Index 2 is createOrder, for example, so the third entry of the 409 row,
// orderPendingUnknown, belongs to its BILLING_ORDER_PENDING body. Moving or adding an operation
// means changing the expected array of every row.
QList<Operation> operations()
{
    return {
        { "fetchOffer", [](OpenAPIBillingService& s) { return drop(s.fetchOffer()); }, offerBody(), 200,
            errorBody("BILLING_NOT_CONFIGURED") },
        { "fetchStatus", [](OpenAPIBillingService& s) { return drop(s.fetchStatus()); }, statusBody(), 200,
            {} },
        { "createOrder",
            [](OpenAPIBillingService& s) { return drop(s.createOrder(QStringLiteral("key-1"))); },
            orderBody(), 201, errorBody("BILLING_ORDER_PENDING") },
        { "fetchOrder", [](OpenAPIBillingService& s) { return drop(s.fetchOrder(sampleID())); }, orderBody(),
            200, errorBody("BILLING_PAYMENT_EXCEPTION", "支付状态需要人工处理") },
        { "fetchCurrentOrder", [](OpenAPIBillingService& s) { return drop(s.fetchCurrentOrder()); },
            orderBody(), 200, {} },
        { "recoverOrder",
            [](OpenAPIBillingService& s) {
                return drop(s.recoverOrder(sampleID(), QStringLiteral("key-2")));
            },
            orderBody(), 200, errorBody("BILLING_SALES_PAUSED") },
    };
}

// Crosses 11 answers with 6 operations, 66 calls in all, and checks the outcome and the number of
// requests for each.
TEST_F(OpenAPIBillingServiceTest, EveryOperationAndStatus)
{
    // A well-formed error body, sent with 400 and 404. Both still end as invalidResponse, so a
    // readable body does not make these statuses meaningful.
    const QByteArray invalidRequest = errorBody("BILLING_INVALID_REQUEST", "会员请求格式无效");
    // Expected outcome per operation, in the order of operations().
    struct Row {
        // 0 stands for the operation's own success status.
        int status;
        // Depends on the operation because the success and conflict rows send a different body to
        // each; nullopt sends no body at all.
        std::function<std::optional<QByteArray>(const Operation&)> body;
        // The size has to match the length of operations(), since the loop indexes this array by
        // operation without a bounds check.
        std::array<const char*, 6> expected;
    };
    // Each row reads across the operations. In the 204 row only the fifth entry is "ok":
    // fetchCurrentOrder takes an empty answer as no current order, while the other five need a
    // body.
    const QList<Row> rows {
        { 0, [](const Operation& o) { return o.successBody; }, { "ok", "ok", "ok", "ok", "ok", "ok" } },
        { 204, [](const Operation&) { return std::nullopt; },
            { "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse", "ok",
                "invalidResponse" } },
        { 400, [&](const Operation&) { return invalidRequest; },
            { "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse",
                "invalidResponse" } },
        { 401, [](const Operation&) { return errorBody("SESSION_EXPIRED"); },
            { "sessionExpired", "sessionExpired", "sessionExpired", "sessionExpired", "sessionExpired",
                "sessionExpired" } },
        { 403, [](const Operation&) { return errorBody("ACCOUNT_DISABLED", "账户当前不可用"); },
            { "accountDisabled", "accountDisabled", "accountDisabled", "accountDisabled", "accountDisabled",
                "accountDisabled" } },
        { 404, [&](const Operation&) { return invalidRequest; },
            { "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse",
                "invalidResponse" } },
        { 409,
            [](const Operation& o) {
                // fetchStatus and fetchCurrentOrder have no documented 409 and get a code that
                // fetchOffer maps to priceUnavailable. They are still expected to end as
                // invalidResponse, so the mapping depends on the operation as well as on the code.
                return o.conflictBody.isEmpty() ? errorBody("BILLING_NOT_CONFIGURED") : o.conflictBody;
            },
            { "priceUnavailable", "invalidResponse", "orderPendingUnknown", "paymentException",
                "invalidResponse", "salesUnavailable" } },
        { 429, [](const Operation&) { return throttledBody(); },
            { "rateLimited", "rateLimited", "rateLimited", "rateLimited", "rateLimited", "rateLimited" } },
        { 503,
            [](const Operation&) { return errorBody("BILLING_SERVICE_UNAVAILABLE", "会员服务暂时不可用"); },
            { "serviceUnavailable", "serviceUnavailable", "serviceUnavailable", "serviceUnavailable",
                "serviceUnavailable", "serviceUnavailable" } },
        { 500, [](const Operation&) { return QByteArray("{}"); },
            { "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse",
                "invalidResponse" } },
        { 302, [](const Operation&) { return std::nullopt; },
            { "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse", "invalidResponse",
                "invalidResponse" } },
    };
    const QList<Operation> table = operations();
    for (const Row& row : rows) {
        for (qsizetype index = 0; index < table.size(); ++index) {
            const Operation& operation = table[index];
            // For the row with 0, createOrder is answered with 201 and the other operations with
            // 200.
            const int status = row.status == 0 ? operation.successStatus : row.status;
            SCOPED_TRACE(testing::Message() << operation.name << " " << status);
            OpenAPIBillingService service = makeService();
            answer(status, row.body(operation));
            // createOrder refreshes the token after a 401 and sends again, so it needs a second
            // answer. The queue has to hold exactly what the call uses: one answer too many would
            // be given to the next combination and shift the results after it.
            if (status == 401 && QByteArray(operation.name) == "createOrder")
                answer(status, row.body(operation)); // the one retry
            // The transport is shared by all combinations and keeps its list of requests, so only
            // the growth since this point belongs to the current call.
            const qsizetype sentBefore = transport->sent().size();
            EXPECT_EQ(outcome(operation.call(service)), QString::fromLatin1(row.expected[index]));
            // Every other combination sends a single request, which also shows that 429, 500 and
            // 503 are not retried.
            const qsizetype expectedRequests
                = status == 401 && QByteArray(operation.name) == "createOrder" ? 2 : 1;
            EXPECT_EQ(transport->sent().size() - sentBefore, expectedRequests);
        }
    }
}

// Makes three calls on one service and inspects the requests afterwards: path, idempotency key,
// body, and the token in use at the time of each call.
TEST_F(OpenAPIBillingServiceTest, RequestsCarryPathKeyAndTheCallsToken)
{
    OpenAPIBillingService service = makeService();
    // Queued in the order of the calls below: creation is answered with 201, the fetch and the
    // recovery with 200.
    answer(201, orderBody());
    answer(200, orderBody());
    answer(200, orderBody());
    const BillingOrder created = test::runUntilFinished(service.createOrder(QStringLiteral("key-1")));
    EXPECT_EQ(created.id, sampleID());
    EXPECT_EQ(created.codeURL, QStringLiteral("weixin://wxpay/bizpayurl?pr=abc"));
    tokens->current = QStringLiteral("token-9"); // refreshed elsewhere: the next call picks it up
    test::runUntilFinished(service.fetchOrder(sampleID()));
    test::runUntilFinished(service.recoverOrder(sampleID(), QStringLiteral("key-2")));

    ASSERT_EQ(transport->sent().size(), 3);
    const auto& create = transport->sent()[0].request;
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.path, "/v1/billing/orders");
    EXPECT_EQ(create.headerFields.joinedValue("Idempotency-Key"), QByteArray("key-1"));
    // Compared byte for byte, so the line breaks, the two-space indent and the spaces around the
    // colon are pinned along with the product identifier.
    EXPECT_EQ(transport->sent()[0].body, QByteArray("{\n  \"productId\" : \"vantro-monthly-cloud-10h\"\n}"));
    EXPECT_EQ(transport->sent()[1].request.path, QByteArray("/v1/billing/orders/") + orderID);
    EXPECT_EQ(transport->sent()[2].request.path, QByteArray("/v1/billing/orders/") + orderID + "/recover");
    EXPECT_EQ(transport->sent()[2].request.headerFields.joinedValue("Idempotency-Key"), QByteArray("key-2"));
    // The service asks the provider anew for each call and keeps no token of its own: the change
    // to "token-9" after the first call shows in the second and third clients, without a new
    // service.
    EXPECT_EQ(clientTokens, (QList<QString> { "token-1", "token-9", "token-9" }));
    EXPECT_EQ(tokens->accessCalls, 3);
}

// Follows a creation whose first answer is 401: the token is reported as rejected, the provider
// refreshes, and the request goes out once more if that succeeds.
TEST_F(OpenAPIBillingServiceTest, CreateOrderRetriesOnceAfter401WithTheSameKey)
{
    struct Row {
        const char* name;
        QList<std::pair<int, QByteArray>> answers;
        // Null lets the refresh succeed; otherwise the provider fails with this error and no
        // second request follows.
        std::exception_ptr refreshError;
        QString expected;
        int requests;
    };
    // Covers both ends of the retry. After a good refresh the second answer decides, even if it is
    // another 401. After a failed one the refresh error decides: a replayed session becomes
    // sessionExpired, while the provider's own rate limit becomes serviceUnavailable and not
    // rateLimited.
    const QList<Row> rows {
        { "second answer succeeds", { { 401, errorBody("AUTH_REQUIRED") }, { 201, orderBody() } }, nullptr,
            QStringLiteral("ok"), 2 },
        { "second 401 maps by its code",
            { { 401, errorBody("AUTH_REQUIRED") }, { 401, errorBody("SESSION_REPLACED") } }, nullptr,
            QStringLiteral("sessionReplaced"), 2 },
        { "refresh reports a replayed session", { { 401, errorBody("AUTH_REQUIRED") } },
            std::make_exception_ptr(
                AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplayed)),
            QStringLiteral("sessionExpired"), 1 },
        { "refresh fails otherwise", { { 401, errorBody("AUTH_REQUIRED") } },
            std::make_exception_ptr(AuthenticationServiceError::tooManyRequests(30)),
            QStringLiteral("serviceUnavailable"), 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaced before makeService() so that the new service uses this row's provider. Fresh
        // objects also keep earlier requests and rejected tokens out of the counts below.
        tokens = std::make_shared<ScriptedTokenProvider>();
        tokens->refreshError = row.refreshError;
        transport = std::make_shared<test::FakeAPITransport>();
        clientTokens.clear();
        OpenAPIBillingService service = makeService();
        for (const auto& [status, body] : row.answers)
            answer(status, body);
        EXPECT_EQ(outcome(service.createOrder(QStringLiteral("key-7"))), row.expected);
        ASSERT_EQ(transport->sent().size(), row.requests);
        // Exactly one rejection in every row. In the row with two 401 answers this shows that the
        // second one does not start another refresh.
        EXPECT_EQ(tokens->rejected, QList<QString> { QStringLiteral("token-1") });
        // The retry has to carry the key of the first attempt, so that the server can recognise
        // both as the same creation.
        for (const auto& sent : transport->sent())
            EXPECT_EQ(sent.request.headerFields.joinedValue("Idempotency-Key"), QByteArray("key-7"));
        // A second client exists only if the refresh succeeded, and it has to use the refreshed
        // token.
        if (row.requests == 2)
            EXPECT_EQ(clientTokens, (QList<QString> { "token-1", "token-2" }));
    }
}

// The same AUTH_REQUIRED answer that makes createOrder refresh and retry ends a read at once:
// nothing is rejected and only one request is sent.
TEST_F(OpenAPIBillingServiceTest, OtherOperationsMapA401AtOnce)
{
    OpenAPIBillingService service = makeService();
    answer(401, errorBody("AUTH_REQUIRED"));
    EXPECT_EQ(outcome(service.fetchStatus()), name(Code::authenticationRequired));
    EXPECT_TRUE(tokens->rejected.isEmpty());
    EXPECT_EQ(transport->sent().size(), 1);
}

// The status table tries one conflict code per operation; here createOrder and recoverOrder each
// go through five and have to agree on every one.
TEST_F(OpenAPIBillingServiceTest, ConflictCodesOfCreationAndRecovery)
{
    const QList<std::pair<const char*, Code>> rows {
        { "BILLING_NOT_CONFIGURED", Code::priceUnavailable },
        { "BILLING_SALES_PAUSED", Code::salesUnavailable },
        { "BILLING_ORDER_PENDING", Code::orderPendingUnknown },
        { "BILLING_MEMBERSHIP_ACTIVE", Code::membershipActive },
        { "BILLING_PAYMENT_EXCEPTION", Code::paymentException },
    };
    OpenAPIBillingService service = makeService();
    for (const auto& [wire, code] : rows) {
        SCOPED_TRACE(wire);
        answer(409, errorBody(wire));
        EXPECT_EQ(outcome(service.createOrder(QStringLiteral("k"))), name(code));
        answer(409, errorBody(wire));
        EXPECT_EQ(outcome(service.recoverOrder(sampleID(), QStringLiteral("k"))), name(code));
    }
    // Uses fetchOffer because it maps a 401 directly. createOrder would refresh first and ask for
    // a second answer.
    const QList<std::pair<const char*, Code>> sessionRows {
        { "AUTH_REQUIRED", Code::authenticationRequired },
        { "SESSION_REPLACED", Code::sessionReplaced },
        { "SESSION_EXPIRED", Code::sessionExpired },
    };
    for (const auto& [wire, code] : sessionRows) {
        SCOPED_TRACE(wire);
        answer(401, errorBody(wire));
        EXPECT_EQ(outcome(service.fetchOffer()), name(code));
    }
}

// Each row is a 200 answer to fetchStatus that is unusable in a different way. All of them have to
// end as invalidResponse instead of a partly filled status.
TEST_F(OpenAPIBillingServiceTest, UnreadableAnswersAreInvalidResponses)
{
    // The rows hold functions, not answers, so that each answer is queued only just before its own
    // call. In the content type row the body itself is good and only the header is wrong.
    const QList<std::pair<const char*, std::function<void()>>> rows {
        { "extra key",
            [&] {
                // An unknown key is enough to refuse the answer, even with the known fields
                // present.
                answer(200,
                    R"({"kind":"trial","status":"active","remainingDurationMs":1,)"
                    R"("purchaseAllowed":true,"extra":1})");
            } },
        { "not JSON", [&] { answer(200, "<html></html>"); } },
        { "wrong content type", [&] { answer(200, statusBody(), "text/html"); } },
        { "unknown kind",
            [&] {
                answer(200,
                    R"({"kind":"gift","status":"active","remainingDurationMs":1,)"
                    R"("purchaseAllowed":true})");
            } },
        { "broken rule",
            [&] {
                // Well-formed and with the right types, but a remaining duration of -1 breaks a
                // rule on the value.
                answer(200,
                    R"({"kind":"trial","status":"active","remainingDurationMs":-1,)"
                    R"("purchaseAllowed":true})");
            } },
    };
    OpenAPIBillingService service = makeService();
    for (const auto& [rowName, script] : rows) {
        SCOPED_TRACE(rowName);
        script();
        EXPECT_EQ(outcome(service.fetchStatus()), name(Code::invalidResponse));
    }
}

// Shows where an answer may name a different order. fetchOrder refuses it, while recoverOrder
// returns it, so a caller has to go on with the identifier in the result and not the one it passed
// in.
TEST_F(OpenAPIBillingServiceTest, OrderAnswersOfAnotherIdentifier)
{
    OpenAPIBillingService service = makeService();
    answer(200, orderBody(otherOrderID));
    EXPECT_EQ(outcome(service.fetchOrder(sampleID())), name(Code::invalidResponse));
    answer(200, orderBody(otherOrderID));
    const BillingOrder recovered
        = test::runUntilFinished(service.recoverOrder(sampleID(), QStringLiteral("k")));
    EXPECT_EQ(recovered.id.rawValue(), QLatin1String(otherOrderID));
    answer(204);
    EXPECT_EQ(test::runUntilFinished(service.fetchCurrentOrder()), std::nullopt);
    // A lower-case identifier is refused, not converted to upper case.
    answer(200, orderBody("0123456789abcdefghjkmnpqrstvwxyz"));
    EXPECT_EQ(outcome(service.fetchCurrentOrder()), name(Code::invalidResponse));
}

TEST_F(OpenAPIBillingServiceTest, TransportFailuresAndCancellation)
{
    OpenAPIBillingService service = makeService();
    // A timeout here and a failed TLS handshake below both reach the caller as serviceUnavailable;
    // the transport's own codes do not pass through.
    transport->enqueueError(std::make_exception_ptr(
        NetworkTransportError(NetworkTransportError::Code::timedOut, QNetworkReply::OperationCanceledError)));
    EXPECT_EQ(outcome(service.fetchOffer()), name(Code::serviceUnavailable));
    transport->enqueueError(std::make_exception_ptr(NetworkTransportError(
        NetworkTransportError::Code::tlsFailed, QNetworkReply::SslHandshakeFailedError)));
    EXPECT_EQ(outcome(service.fetchCurrentOrder()), name(Code::serviceUnavailable));

    // Holds the request inside the transport. The transport is given the gate's address, so the
    // gate has to live until the call has ended.
    test::Gate held;
    transport->setGate(&held);
    std::stop_source stop;
    QCoro::Task<BillingOrder> call = service.createOrder(QStringLiteral("k"), stop.get_token());
    // Waits until the request is held at the gate, so that the stop reaches a call in flight and
    // not one that has yet to send.
    ASSERT_TRUE(test::runUntil([&] { return held.waitingCount() == 1; }));
    stop.request_stop();
    // No answer is queued for this call, so the stop alone has to end it, and as a
    // CancellationError instead of a billing error.
    EXPECT_EQ(outcome(std::move(call)), QStringLiteral("cancelled"));
}

TEST_F(OpenAPIBillingServiceTest, TokenProviderFailuresNeverReachTheNetwork)
{
    using Auth = AuthenticationServiceError::Code;
    // Session and account errors keep their meaning, with sessionReplayed folded into
    // sessionExpired. Other failures, even a plain runtime_error, become serviceUnavailable.
    // Cancellation stays cancellation and must not be reported as an outage.
    const QList<std::pair<std::exception_ptr, QString>> rows {
        { std::make_exception_ptr(AuthenticationServiceError(Auth::authenticationRequired)),
            name(Code::authenticationRequired) },
        { std::make_exception_ptr(AuthenticationServiceError(Auth::sessionReplaced)),
            name(Code::sessionReplaced) },
        { std::make_exception_ptr(AuthenticationServiceError(Auth::sessionReplayed)),
            name(Code::sessionExpired) },
        { std::make_exception_ptr(AuthenticationServiceError(Auth::accountDisabled)),
            name(Code::accountDisabled) },
        { std::make_exception_ptr(AuthenticationServiceError::serviceUnavailable(5)),
            name(Code::serviceUnavailable) },
        { std::make_exception_ptr(AuthenticationServiceError(Auth::protocolViolation)),
            name(Code::serviceUnavailable) },
        { std::make_exception_ptr(std::runtime_error("disk")), name(Code::serviceUnavailable) },
        { std::make_exception_ptr(CancellationError()), QStringLiteral("cancelled") },
    };
    OpenAPIBillingService service = makeService();
    for (const auto& [error, expected] : rows) {
        SCOPED_TRACE(expected.toStdString());
        // Changes the provider the service already uses, so one service serves all rows.
        tokens->accessError = error;
        EXPECT_EQ(outcome(service.fetchOffer()), expected);
    }
    // One check after the loop covers all eight rows, since the transport would have kept any
    // request.
    EXPECT_TRUE(transport->sent().isEmpty());
}

TEST(OpenAPIBillingServiceHeadersTest, ForbiddenAdditionalHeadersAreDropped)
{
    // The names are in mixed case on purpose: "AUTHORIZATION" and "cache-control" have to be
    // recognised whatever their spelling. Only X-Client may remain.
    const HttpFields given { { "Cookie", "a=1" }, { "AUTHORIZATION", "Basic x" },
        { "cache-control", "no-cache" }, { "X-Client", "vantro" } };
    EXPECT_EQ(
        OpenAPIBillingService::permittedAdditionalHeaders(given), (HttpFields { { "X-Client", "vantro" } }));
    EXPECT_TRUE(OpenAPIBillingService::permittedAdditionalHeaders({}).isEmpty());
}

} // namespace
} // namespace vantro::billing_test
