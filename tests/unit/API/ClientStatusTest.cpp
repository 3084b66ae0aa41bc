/*
 * Checks how the client turns an HTTP status into one case of an operation's output. Two tests
 * walk operationTable(): for each row they queue one response, run the row's call and compare the
 * Observed result, first for the documented statuses and then for a list of others. A third test
 * uses the fixture's own client to look into decoded headers and bodies, and the last compares
 * Output values directly, with no call. A response has to be queued before its call is run, since
 * the fake transport answers from what was enqueued.
 */
#include "ClientOperationTable.h"
#include "ClientTestFixture.h"

#include <set>

namespace vantro::testing_client {
namespace {

class ClientStatusTest : public ClientTestFixture {
protected:
    // Replaces both transport and client on each call, so nothing queued or recorded for an
    // earlier row can reach the next one. The response must go into the new transport, which the
    // new client is built on. The base address here has no path, unlike the fixture's.
    Observed callWith(const OperationRow& row, HttpResponse response)
    {
        transport = std::make_shared<test::FakeAPITransport>();
        client
            = Client(QUrl(QStringLiteral("https://api.example.test")), APIClientConfiguration {}, transport);
        transport->enqueue(std::move(response));
        return test::runUntilFinished(row.call(client));
    }
};

// Each documented status gives its case, with the body of its schema read.
TEST_F(ClientStatusTest, EveryDocumentedStatusGivesItsCase)
{
    for (const OperationRow& row : operationTable()) {
        for (const DocumentedStatus& documented : row.documented) {
            // One test body covers the whole table, so the trace is what tells which operation and
            // status failed.
            SCOPED_TRACE(row.operationID.toStdString() + " " + std::to_string(documented.status));
            // A status documented without a schema is answered with the status alone; the others
            // get a JSON body made for the schema's name.
            const HttpResponse response = documented.bodySchema
                ? jsonResponse(documented.status, validBody(documented.bodySchema))
                : test::FakeAPITransport::response(documented.status);
            const Observed observed = callWith(row, response);
            EXPECT_EQ(observed.caseName, QString::fromLatin1(documented.caseName));
            EXPECT_FALSE(observed.undocumentedStatus);
        }
    }
}

// Any other status is `undocumented`, with the fields and the very body received, unread:
// an HTML page under an undocumented status is no failure.
TEST_F(ClientStatusTest, EveryOtherStatusIsUndocumentedWithItsBodyKept)
{
    // Statuses from 1xx to 5xx, shared by all operations. Those the row documents are skipped
    // below: a row documenting 200 and 401 is tested with the other 18 of these 20.
    const int candidates[] = { 100, 200, 201, 202, 204, 301, 302, 304, 400, 401, 403, 404, 409, 413, 422, 429,
        500, 502, 503, 504 };
    for (const OperationRow& row : operationTable()) {
        std::set<int> documented;
        for (const DocumentedStatus& status : row.documented)
            documented.insert(status.status);
        for (const int status : candidates) {
            if (documented.contains(status))
                continue;
            SCOPED_TRACE(row.operationID.toStdString() + " " + std::to_string(status));
            // The body is no JSON and "soon" is no number, so an attempt to decode either would
            // show up as a failure instead of the undocumented case.
            const HttpResponse response = test::FakeAPITransport::response(status,
                { { "Content-Type", "text/html" }, { "Retry-After", "soon" },
                    { "Cache-Control", "private" } },
                QByteArray("<html>not json</html>"));
            const Observed observed = callWith(row, response);
            EXPECT_EQ(observed.caseName, QStringLiteral("undocumented"));
            EXPECT_EQ(observed.undocumentedStatus, status);
            EXPECT_EQ(observed.payload.headerFields, response.headerFields);
            // Copying the response into callWith() copies the pointer and not the bytes, so
            // equality here shows that the body was passed on and not rebuilt.
            EXPECT_EQ(observed.payload.body, response.body); // the same body object
        }
    }
}

TEST_F(ClientStatusTest, CasesCarryTheDecodedHeadersAndBody)
{
    transport->enqueue(jsonResponse(503, validBody("SmsSendUnavailableError"), { { "Retry-After", "30" } }));
    Operations::RequestSmsVerificationChallenge::Input input;
    const auto sms = test::runUntilFinished(client.requestSmsVerificationChallenge(input));
    // The accessor gives null when the output holds another case, so this must be an ASSERT: the
    // lines below dereference it.
    ASSERT_TRUE(sms.serviceUnavailable());
    EXPECT_EQ(sms.serviceUnavailable()->headers.retryAfter, 30);
    EXPECT_EQ(sms.serviceUnavailable()->body.json.code,
        Components::Schemas::SmsSendUnavailableError::CodePayload::smsProviderUnavailable);
    EXPECT_EQ(sms.serviceUnavailable()->body.json.retryAfterSeconds, 30);

    transport->enqueue(
        jsonResponse(409, validBody("BillingPaymentExceptionError"), { { "Cache-Control", "no-store" } }));
    Operations::GetBillingOrder::Input order;
    order.path.orderId = QStringLiteral("o-1");
    const auto conflict = test::runUntilFinished(client.getBillingOrder(order));
    ASSERT_TRUE(conflict.conflict());
    EXPECT_EQ(conflict.conflict()->headers.cacheControl,
        Components::Responses::BillingPaymentException::Headers::CacheControlPayload::noStore);

    transport->enqueue(jsonResponse(429, validBody("BillingTooManyRequestsError"),
        { { "Cache-Control", "no-store" }, { "Retry-After", "7" } }));
    const auto throttled
        = test::runUntilFinished(client.getBillingStatus(Operations::GetBillingStatus::Input {}));
    ASSERT_TRUE(throttled.tooManyRequests());
    // Header and body carry different numbers, 7 and 5, so filling one from the other would be
    // caught. In the 503 case above both are 30 and could not show it.
    EXPECT_EQ(throttled.tooManyRequests()->headers.retryAfter, 7);
    EXPECT_EQ(throttled.tooManyRequests()->body.json.retryAfterSeconds, 5);

    // Both responses are queued before either call, so their order matters: the first call takes
    // the 200, the second the 201. The bodies are the same, which leaves the status alone to pick
    // the case.
    transport->enqueue(jsonResponse(200, validBody("DiagnosticReportSuccess")));
    transport->enqueue(jsonResponse(201, validBody("DiagnosticReportSuccess")));
    Operations::CreateDiagnosticReport::Input report;
    // A default-made QDateTime is invalid, so both fields get a real instant, the epoch in UTC.
    report.body.json.occurredAt = report.body.json.consent.confirmedAt
        = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const auto replayed = test::runUntilFinished(client.createDiagnosticReport(report));
    const auto created = test::runUntilFinished(client.createDiagnosticReport(report));
    ASSERT_TRUE(replayed.ok());
    ASSERT_TRUE(created.created());
    EXPECT_EQ(replayed.ok()->body.json, created.created()->body.json);
    EXPECT_EQ(
        created.created()->body.json.receivedAt, QDateTime(QDate(2026, 3, 1), QTime(8, 30, 2), Qt::UTC));
}

TEST_F(ClientStatusTest, OutputsCompareByCaseAndPayloadAndUndocumentedBodiesByIdentity)
{
    using Output = Operations::GetCurrentAccount::Output;
    // Two objects with equal bytes: payloads sharing one of them are equal, while swapping in the
    // other makes them differ, because the pointers are compared and not the contents.
    const auto body = std::make_shared<const HttpBody>(QByteArray("x"));
    const auto sameBytes = std::make_shared<const HttpBody>(QByteArray("x"));
    const HttpFields fields { { "X-A", "1" } };
    EXPECT_EQ(Output::undocumented(404, { fields, body }), Output::undocumented(404, { fields, body }));
    // Equal values must hash alike under the same seed, or a hash container could not find them
    // again.
    EXPECT_EQ(qHash(Output::undocumented(404, { fields, body }), 1),
        qHash(Output::undocumented(404, { fields, body }), 1));
    EXPECT_NE(Output::undocumented(404, { fields, body }), Output::undocumented(404, { fields, sameBytes }));
    // Two absent bodies count as the same body, so in the next line the status alone, 404 against
    // 405, makes the difference.
    EXPECT_EQ(Output::undocumented(404, { fields, nullptr }), Output::undocumented(404, { fields, nullptr }));
    EXPECT_NE(Output::undocumented(404, { fields, nullptr }), Output::undocumented(405, { fields, nullptr }));

    Components::Responses::AccountDisabled disabled;
    EXPECT_EQ(Output::forbidden(disabled), Output::forbidden(disabled));
    EXPECT_EQ(qHash(Output::forbidden(disabled), 2), qHash(Output::forbidden(disabled), 2));
    // Both stand for status 403, yet the case is part of the value, so they differ.
    EXPECT_NE(Output::forbidden(disabled), Output::undocumented(403, {}));
    EXPECT_EQ(Output::forbidden(disabled).kind(), Output::Case::forbidden);
    EXPECT_EQ(Output::forbidden(disabled).ok(), nullptr);
}

} // namespace
} // namespace vantro::testing_client
