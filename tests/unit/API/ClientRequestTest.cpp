/*
 * Checks the requests the client produces: method, path, headers and exact body bytes. Each test
 * runs operations against the fake transport and reads back what it recorded. The queued answer is
 * a bare 599, which no row of the operation table documents, so a call finishes without needing a
 * valid response body. Inputs that cannot be turned into a request must fail with
 * requestBuildingFailed and leave nothing in the transport's record.
 */
#include "ClientOperationTable.h"
#include "ClientTestFixture.h"

#include "API/APIRequestEncoding.h"

namespace vantro::testing_client {
namespace {

class ClientRequestTest : public ClientTestFixture { };

TEST_F(ClientRequestTest, EveryOperationSendsItsMethodPathHeadersAndBody)
{
    for (const OperationRow& row : operationTable()) {
        SCOPED_TRACE(row.operationID.toStdString());
        transport->enqueue(test::FakeAPITransport::response(599));
        const Observed observed = test::runUntilFinished(row.call(client));
        // Stops the test before first() is called on an empty list.
        ASSERT_EQ(transport->sent().size(), 1);
        const test::FakeAPITransport::Sent sent = transport->sent().first();

        EXPECT_EQ(sent.operationID, row.operationID);
        EXPECT_EQ(sent.baseURL, QUrl(QStringLiteral("https://api.example.test/base")));
        EXPECT_EQ(sent.request.method, row.method);
        EXPECT_EQ(sent.request.path, row.path);
        EXPECT_EQ(sent.request.url(sent.baseURL).toString(QUrl::FullyEncoded).toUtf8(),
            "https://api.example.test/base" + row.path);

        // Exactly these fields, in this order: nothing else, no "Authorization" of the client's making.
        HttpFields expected;
        if (row.hasIdempotencyKey)
            expected.append("Idempotency-Key", sampleIdempotencyKey);
        expected.append("Accept", "application/json");
        // The content type depends on there being a body, not on the method: logout is a POST
        // without one and must not send this field.
        if (row.body)
            expected.append("Content-Type", "application/json; charset=utf-8");
        EXPECT_EQ(sent.request.headerFields.fields(), expected.fields());
        // Both sides are optional, so a row without a body demands that none was sent; an empty
        // body would not match.
        EXPECT_EQ(sent.body, row.body);

        EXPECT_EQ(observed.caseName, QStringLiteral("undocumented"));
        // A fresh transport keeps the count at one for the next row. The client has to be made
        // again with it, since the old one was built around the previous transport.
        transport = std::make_shared<test::FakeAPITransport>();
        client = Client(
            QUrl(QStringLiteral("https://api.example.test/base")), APIClientConfiguration {}, transport);
    }
}

// Looks only at the expected bytes in the table. That the client really sends them is checked by
// the loop over all operations above.
TEST_F(ClientRequestTest, ReportBodyIsPrettyPrintedWithSortedKeysAndMillisecondDates)
{
    const OperationRow& report = operationTable().last();
    // Guards against a reordered table before the optional body is dereferenced.
    ASSERT_EQ(report.operationID, QStringLiteral("createDiagnosticReport"));
    const QByteArray body = *report.body;
    EXPECT_TRUE(body.startsWith("{\n  \"app\" : {\n    \"architecture\" : \"x86_64\","))
        << body.left(80).constData();
    EXPECT_TRUE(body.contains("\"occurredAt\" : \"2026-03-01T08:30:00.000Z\"")) << body.constData();
    EXPECT_TRUE(body.contains("\"confirmedAt\" : \"2026-03-01T08:30:01.500Z\""));
    // "consent" sorts before "events", so its position must be the smaller one.
    EXPECT_LT(body.indexOf("\"consent\""), body.indexOf("\"events\""));
}

TEST_F(ClientRequestTest, DatesInBodiesAreWrittenInUtcWithThreeFractionalDigits)
{
    Operations::CreateDiagnosticReport::Input input;
    // 16:30:15.005 at eight hours ahead of UTC is 08:30:15.005Z; the 5 milliseconds are padded to
    // three digits.
    input.body.json.occurredAt
        = QDateTime(QDate(2026, 3, 1), QTime(16, 30, 15, 5), Qt::OffsetFromUTC, 8 * 3600);
    // A whole second still gets its ".000".
    input.body.json.consent.confirmedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    transport->enqueue(test::FakeAPITransport::response(599));
    test::runUntilFinished(client.createDiagnosticReport(input));
    const QByteArray body = transport->sent().first().body.value_or(QByteArray());
    EXPECT_TRUE(body.contains("\"occurredAt\" : \"2026-03-01T08:30:15.005Z\"")) << body.constData();
    EXPECT_TRUE(body.contains("\"confirmedAt\" : \"2026-03-01T08:00:00.000Z\""));
}

// An ID must remain one path segment whatever it contains. Unreserved characters stay as they are
// and the rest becomes percent escapes of the UTF-8 bytes. The percent sign is escaped too, so
// "%2F" turns into "%252F" and cannot be read back as a slash. Three dots pass, because only one
// or two form a dot segment, and an empty ID leaves an empty segment.
TEST_F(ClientRequestTest, IdentifiersStayInsideOneSegmentAndCannotChangeThePath)
{
    struct Row {
        const char* orderId;
        const char* path;
    };
    const Row rows[] = {
        { "ABC-123_x.y~z", "/v1/billing/orders/ABC-123_x.y~z/recover" },
        { "a/b", "/v1/billing/orders/a%2Fb/recover" },
        { "a b", "/v1/billing/orders/a%20b/recover" },
        { "...", "/v1/billing/orders/.../recover" },
        { "../x", "/v1/billing/orders/..%2Fx/recover" },
        { "%2F", "/v1/billing/orders/%252F/recover" },
        { "{}", "/v1/billing/orders/%7B%7D/recover" },
        { "单号", "/v1/billing/orders/%E5%8D%95%E5%8F%B7/recover" },
        { "", "/v1/billing/orders//recover" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.orderId);
        transport->enqueue(test::FakeAPITransport::response(599));
        Operations::RecoverBillingOrderCode::Input input;
        input.path.orderId = QString::fromUtf8(row.orderId);
        input.headers.idempotencyKey = QStringLiteral("k");
        test::runUntilFinished(client.recoverBillingOrderCode(input));
        // The transport is kept for all rows here, so the newest request is the last one.
        const HttpRequest sent = transport->sent().last().request;
        EXPECT_EQ(sent.path, QByteArray(row.path));
        // The escapes survive into the URL the transport sends: no dot segment is resolved.
        const QUrl url = sent.url(QUrl(QStringLiteral("https://api.example.test")));
        EXPECT_EQ(url.toEncoded(), "https://api.example.test" + QByteArray(row.path));
    }

    // A dot segment would be resolved into another endpoint, so it is never sent.
    for (const char* orderId : { ".", ".." }) {
        // No answer is queued for these two, as the call has to fail while the request is being
        // built.
        Operations::GetBillingOrder::Input input;
        input.path.orderId = QString::fromLatin1(orderId);
        const ClientError error = expectClientError(client.getBillingOrder(input));
        EXPECT_EQ(error.code(), ClientError::Code::requestBuildingFailed) << orderId;
    }
    // One request for each row and none for the dot IDs.
    EXPECT_EQ(transport->sent().size(), qsizetype(std::size(rows)));
}

TEST_F(ClientRequestTest, IdempotencyKeyIsPercentEncodedAndAcceptFollowsTheList)
{
    Operations::CreateBillingOrder::Input input;
    // The key goes through percent-encoding like a path value: the space becomes %20 and the slash
    // %2F.
    input.headers.idempotencyKey = QStringLiteral("key with/slash");
    // A quality of 1.0 is left out of the header, while 0.5 is written as ";q=0.5"; the entries
    // keep their order.
    input.headers.accept = { AcceptEntry { AcceptableContentType::json(), 1.0 },
        AcceptEntry { AcceptableContentType::other(QStringLiteral("text/plain")), 0.5 } };
    transport->enqueue(test::FakeAPITransport::response(599));
    test::runUntilFinished(client.createBillingOrder(input));
    const HttpFields& fields = transport->sent().first().request.headerFields;
    EXPECT_EQ(fields.values("Idempotency-Key"), QList<QByteArray> { "key%20with%2Fslash" });
    EXPECT_EQ(fields.values("Accept"), QList<QByteArray> { "application/json, text/plain;q=0.5" });
}

TEST_F(ClientRequestTest, AccountOperationsAcceptTheInputMembersAsArguments)
{
    // One answer for each of the three calls below.
    for (int i = 0; i < 3; ++i)
        transport->enqueue(test::FakeAPITransport::response(599));
    // These overloads take the members of an input directly. The bytes expected for the refresh
    // are those of its row in the operation table, so both ways of calling give the same request.
    Operations::RefreshSession::Input::Body body;
    body.json.refreshToken = QStringLiteral("rt-1");
    body.json.refreshRequestId = QStringLiteral("r-1");
    test::runUntilFinished(client.refreshSession(body));
    test::runUntilFinished(client.logout());
    test::runUntilFinished(
        client.getCurrentAccountContext(Operations::GetCurrentAccountContext::Input::Headers {}));
    ASSERT_EQ(transport->sent().size(), 3);
    EXPECT_EQ(transport->sent()[0].operationID, QStringLiteral("refreshSession"));
    EXPECT_EQ(transport->sent()[0].body,
        QByteArray("{\n  \"refreshRequestId\" : \"r-1\",\n  \"refreshToken\" : \"rt-1\"\n}"));
    EXPECT_EQ(transport->sent()[1].request.path, QByteArray("/v1/auth/logout"));
    // Default headers still ask for JSON.
    EXPECT_EQ(
        transport->sent()[2].request.headerFields.values("Accept"), QList<QByteArray> { "application/json" });
}

// A default QDateTime is invalid and has no written form, so encoding fails. No answer is queued,
// and the error has no status because there was no response.
TEST_F(ClientRequestTest, ABodyThatCannotBeWrittenFailsBeforeAnythingIsSent)
{
    Operations::CreateDiagnosticReport::Input input; // its dates are invalid instants
    const ClientError error = expectClientError(client.createDiagnosticReport(input));
    EXPECT_EQ(error.code(), ClientError::Code::requestBuildingFailed);
    EXPECT_EQ(error.operationID(), QStringLiteral("createDiagnosticReport"));
    EXPECT_FALSE(error.statusCode());
    EXPECT_TRUE(transport->sent().isEmpty());
}

TEST(AcceptableContentTypeTest, RawValuesAndEquality)
{
    // A known type is recognised whatever its case and takes on the standard spelling.
    const AcceptableContentType mixedCase
        = AcceptableContentType::fromRawValue(QStringLiteral("Application/JSON"));
    EXPECT_EQ(mixedCase.kind(), AcceptableContentType::Case::json);
    EXPECT_EQ(mixedCase.rawValue(), QStringLiteral("application/json"));

    // An unknown type keeps the spelling it was given.
    const AcceptableContentType other = AcceptableContentType::fromRawValue(QStringLiteral("Text/Plain"));
    EXPECT_EQ(other.kind(), AcceptableContentType::Case::other);
    EXPECT_EQ(other.rawValue(), QStringLiteral("Text/Plain"));

    // Built through other(), yet equal to json(): the text decides, not the way the value was
    // made. Equal values need equal hashes under the same seed, or a QHash lookup would miss them.
    const AcceptableContentType spelledOut = AcceptableContentType::other(QStringLiteral("application/json"));
    EXPECT_EQ(spelledOut, AcceptableContentType::json());
    EXPECT_EQ(qHash(spelledOut, 3), qHash(AcceptableContentType::json(), 3));
    EXPECT_NE(other, AcceptableContentType::json());

    // Only json is listed, since other() can hold any text and so cannot be enumerated.
    ASSERT_EQ(AcceptableContentType::allCases().size(), 1u);
    EXPECT_EQ(
        AcceptEntry::defaultList(), (std::vector<AcceptEntry> { { AcceptableContentType::json(), 1.0 } }));
}

} // namespace
} // namespace vantro::testing_client
