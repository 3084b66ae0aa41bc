/*
 * Describes the API's operations as data, so that one test loop can cover them all. Each row pairs
 * what the client is expected to send and the statuses it documents with a lambda that makes the
 * call from a sample input. The expected bytes and the values set in the lambda are written
 * separately and must be changed together. Valid bodies come by schema name from the schema
 * catalogue through validBody(), and sample() decodes the same bodies into typed values. The table
 * is built once and shared.
 */
#include "ClientOperationTable.h"

#include "SchemaCatalog.h"

#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

namespace vantro::testing_client {

namespace {

using namespace Operations;

// Decodes the catalogue's valid body for `schema` into S. Nothing ties the name to the type at
// compile time, so the caller has to pass the name of S's own schema.
template <typename S> S sample(const char* schema)
{
    return S::decode(JsonReader::read(validBody(schema), 1 << 20, testing_schemas::clientDecodingOptions()));
}

// Decodes the sample and encodes it again, so the bytes follow the writer's layout and not the
// compact form of validBody(). The two options have to match those the client writes its bodies
// with, or the comparison of sent bytes fails.
QByteArray reportBody()
{
    const auto report = sample<Components::Schemas::DiagnosticReportRequest>("DiagnosticReportRequest");
    return JsonWriter::write(report.encode(testing_schemas::clientEncodingOptions()),
        { .escapeSlashes = true, .prettyPrinted = true });
}

// Order matters at the end: the report row must stay last, because its body is filled in through
// rows.last() and ClientRequestTest fetches it with last() too.
QList<OperationRow> buildTable()
{
    // Shared by the logout and current-account rows, which append it to their own statuses. The
    // SMS and refresh rows spell out their lists in full.
    const QList<DocumentedStatus> accountCommon
        = { { 401, "unauthorized", "SessionStateError" }, { 403, "forbidden", "AccountDisabledError" },
              { 503, "serviceUnavailable", "ServiceUnavailableError" } };
    // Appended to each billing row. The codes overlap with the account list, but the bodies follow
    // the billing schemas, and 429 is included.
    const QList<DocumentedStatus> billingCommon = { { 401, "unauthorized", "BillingSessionError" },
        { 403, "forbidden", "BillingAccountDisabledError" },
        { 429, "tooManyRequests", "BillingTooManyRequestsError" },
        { 503, "serviceUnavailable", "BillingServiceUnavailableError" } };

    QList<OperationRow> rows;
    // Expected bodies are compared byte for byte, so the two-space indent and the space before
    // each colon are part of the expectation.
    rows.append({ "requestSmsVerificationChallenge", "POST", "/v1/auth/sms/send", false,
        QByteArray("{\n  \"phone\" : \"+8613800138000\"\n}"),
        { { 200, "ok", "SmsChallengeAccepted" }, { 400, "badRequest", "PhoneInvalidError" },
            { 429, "tooManyRequests", "TooManyRequestsError" },
            { 503, "serviceUnavailable", "SmsSendUnavailableError" } },
        [](Client& client) -> QCoro::Task<Observed> {
            // The number must equal the one in the expected body above.
            RequestSmsVerificationChallenge::Input input;
            input.body.json.phone = QStringLiteral("+8613800138000");
            const auto output = co_await client.requestSmsVerificationChallenge(input);
            co_return observe(output);
        } });
    rows.append({ "verifySmsChallenge", "POST", "/v1/auth/sms/verify", false,
        QByteArray("{\n  \"challengeId\" : \"c-1\",\n  \"verificationCode\" : \"123456\"\n}"),
        { { 200, "ok", "AuthenticationSuccess" }, { 400, "badRequest", "VerificationInvalidOrExpiredError" },
            { 429, "tooManyRequests", "TooManyRequestsError" },
            { 503, "serviceUnavailable", "ServiceUnavailableError" } },
        [](Client& client) -> QCoro::Task<Observed> {
            VerifySmsChallenge::Input input;
            input.body.json.challengeId = QStringLiteral("c-1");
            input.body.json.verificationCode = QStringLiteral("123456");
            const auto output = co_await client.verifySmsChallenge(input);
            co_return observe(output);
        } });
    // The expected keys are sorted, "refreshRequestId" before "refreshToken", while the lambda
    // sets them the other way round, so the order of assignment cannot show in the body.
    rows.append({ "refreshSession", "POST", "/v1/auth/refresh", false,
        QByteArray("{\n  \"refreshRequestId\" : \"r-1\",\n  \"refreshToken\" : \"rt-1\"\n}"),
        { { 200, "ok", "RefreshSuccess" }, { 400, "badRequest", "InvalidRequestError" },
            { 401, "unauthorized", "SessionStateError" }, { 403, "forbidden", "AccountDisabledError" },
            { 409, "conflict", "SessionReplayError" }, { 429, "tooManyRequests", "TooManyRequestsError" },
            { 503, "serviceUnavailable", "ServiceUnavailableError" } },
        [](Client& client) -> QCoro::Task<Observed> {
            RefreshSession::Input input;
            input.body.json.refreshToken = QStringLiteral("rt-1");
            input.body.json.refreshRequestId = QStringLiteral("r-1");
            const auto output = co_await client.refreshSession(input);
            co_return observe(output);
        } });
    // The missing body means that none is sent, which is different from an empty one, even though
    // this is a POST. The 204 case has no schema because it carries no body. The list type is
    // written out since a bare braced list cannot be added to another.
    rows.append({ "logout", "POST", "/v1/auth/logout", false, std::nullopt,
        QList<DocumentedStatus> { { 204, "noContent", nullptr } } + accountCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            const Logout::Input input;
            const auto output = co_await client.logout(input);
            co_return observe(output);
        } });
    rows.append({ "getCurrentAccount", "GET", "/v1/auth/me", false, std::nullopt,
        QList<DocumentedStatus> { { 200, "ok", "AccountProfile" } } + accountCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            const GetCurrentAccount::Input input;
            const auto output = co_await client.getCurrentAccount(input);
            co_return observe(output);
        } });
    // The row's own 400 comes on top of the shared account statuses, giving 200, 400, 401, 403 and
    // 503.
    rows.append({ "getCurrentAccountContext", "GET", "/v1/auth/account-context", false, std::nullopt,
        QList<DocumentedStatus> {
            { 200, "ok", "AccountContext" }, { 400, "badRequest", "InvalidRequestError" } }
            + accountCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            const GetCurrentAccountContext::Input input;
            const auto output = co_await client.getCurrentAccountContext(input);
            co_return observe(output);
        } });
    // The 409 has its own schema here; the order rows below use others for the same code, so it
    // cannot move into the shared list.
    rows.append({ "getBillingOffer", "GET", "/v1/billing/offer", false, std::nullopt,
        QList<DocumentedStatus> {
            { 200, "ok", "BillingOffer" }, { 409, "conflict", "BillingOfferConflictError" } }
            + billingCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            const GetBillingOffer::Input input;
            const auto output = co_await client.getBillingOffer(input);
            co_return observe(output);
        } });
    rows.append({ "getBillingStatus", "GET", "/v1/billing/status", false, std::nullopt,
        QList<DocumentedStatus> { { 200, "ok", "BillingStatus" } } + billingCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            const GetBillingStatus::Input input;
            const auto output = co_await client.getBillingStatus(input);
            co_return observe(output);
        } });
    // The lambda sets only the idempotency key. The product in the expected body is therefore what
    // a default input carries, and changing that default means changing this text.
    rows.append({ "createBillingOrder", "POST", "/v1/billing/orders", true,
        QByteArray("{\n  \"productId\" : \"vantro-monthly-cloud-10h\"\n}"),
        QList<DocumentedStatus> { { 201, "created", "BillingOrder" },
            { 400, "badRequest", "BillingInvalidRequestError" },
            { 409, "conflict", "BillingCreateConflictError" } }
            + billingCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            CreateBillingOrder::Input input;
            input.headers.idempotencyKey = QString::fromLatin1(sampleIdempotencyKey);
            const auto output = co_await client.createBillingOrder(input);
            co_return observe(output);
        } });
    // The sample ID has only letters and digits, so percent-encoding leaves it alone and the path
    // can be put together by plain concatenation. 400 and 404 share a schema, so only the case
    // name tells them apart.
    rows.append(
        { "getBillingOrder", "GET", QByteArray("/v1/billing/orders/") + sampleOrderID, false, std::nullopt,
            QList<DocumentedStatus> { { 200, "ok", "BillingOrder" },
                { 400, "badRequest", "BillingInvalidRequestError" },
                { 404, "notFound", "BillingInvalidRequestError" },
                { 409, "conflict", "BillingPaymentExceptionError" } }
                + billingCommon,
            [](Client& client) -> QCoro::Task<Observed> {
                GetBillingOrder::Input input;
                input.path.orderId = QString::fromLatin1(sampleOrderID);
                const auto output = co_await client.getBillingOrder(input);
                co_return observe(output);
            } });
    // Two successes are documented: 200 with an order as its body and 204 with none. The fixed
    // last segment "current" stands where getBillingOrder has the ID.
    rows.append({ "getCurrentBillingOrder", "GET", "/v1/billing/orders/current", false, std::nullopt,
        QList<DocumentedStatus> { { 200, "ok", "BillingOrder" }, { 204, "noContent", nullptr },
            { 400, "badRequest", "BillingInvalidRequestError" } }
            + billingCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            const GetCurrentBillingOrder::Input input;
            const auto output = co_await client.getCurrentBillingOrder(input);
            co_return observe(output);
        } });
    // The lambda sets no body, yet an empty JSON object is expected, so this request still carries
    // a content type, unlike logout. The path starts as a QByteArray because two character
    // pointers cannot be added.
    rows.append({ "recoverBillingOrderCode", "POST",
        QByteArray("/v1/billing/orders/") + sampleOrderID + "/recover", true, QByteArray("{}"),
        QList<DocumentedStatus> { { 200, "ok", "BillingOrder" },
            { 400, "badRequest", "BillingInvalidRequestError" },
            { 404, "notFound", "BillingInvalidRequestError" },
            { 409, "conflict", "BillingCreateConflictError" } }
            + billingCommon,
        [](Client& client) -> QCoro::Task<Observed> {
            RecoverBillingOrderCode::Input input;
            input.path.orderId = QString::fromLatin1(sampleOrderID);
            input.headers.idempotencyKey = QString::fromLatin1(sampleIdempotencyKey);
            const auto output = co_await client.recoverBillingOrderCode(input);
            co_return observe(output);
        } });
    // The body is left out here only for now: it is assigned after the row is appended. 200 and
    // 201 share one schema, as do 400 and 413, so a reader has to go by the status and not by the
    // shape of the body.
    rows.append({ "createDiagnosticReport", "POST", "/v1/diagnostic-reports", false, std::nullopt,
        { { 200, "ok", "DiagnosticReportSuccess" }, { 201, "created", "DiagnosticReportSuccess" },
            { 400, "badRequest", "DiagnosticInvalidError" }, { 409, "conflict", "DiagnosticConflictError" },
            { 413, "contentTooLarge", "DiagnosticInvalidError" },
            { 429, "tooManyRequests", "DiagnosticTooManyRequestsError" },
            { 503, "serviceUnavailable", "DiagnosticServiceUnavailableError" } },
        [](Client& client) -> QCoro::Task<Observed> {
            CreateDiagnosticReport::Input input;
            // The same sample that reportBody() encodes, which is what makes the sent bytes
            // comparable with the row's.
            input.body.json = sample<Components::Schemas::DiagnosticReportRequest>("DiagnosticReportRequest");
            const auto output = co_await client.createDiagnosticReport(input);
            co_return observe(output);
        } });
    // The report's body is long; its bytes are those of the sample written the client's way.
    rows.last().body = reportBody();
    return rows;
}

} // namespace

const QList<OperationRow>& operationTable()
{
    // Built on the first call, not at program start, so it does not depend on the order in which
    // other files set up their static data. The reference stays valid for the rest of the run, and
    // callers may keep references to rows.
    static const QList<OperationRow> table = buildTable();
    return table;
}

// Serves both as the answer a test queues on the fake transport and as the input of sample(). The
// name has to be one the schema catalogue knows.
QByteArray validBody(const char* schema)
{
    return testing_schemas::canonical(testing_schemas::schemaCodec(QString::fromLatin1(schema)).validBody);
}

} // namespace vantro::testing_client
