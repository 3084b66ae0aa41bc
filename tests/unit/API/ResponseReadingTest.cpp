/*
 * Checks how the client turns a response into a typed output or a ClientError, using canned
 * responses from a fake transport. The tests pin the order in which a response is judged: declared
 * header fields first, then the media type, then the body, with the earliest failure reported. A
 * response is queued on the transport before the call is made; the call is then run to its end, or
 * handed to expectClientError when it must fail. Errors are also checked for what they leave out,
 * as values and keys sent by the server must not appear in their message.
 */
#include "ClientOperationTable.h"
#include "ClientTestFixture.h"

#include "Support/JsonDecodingError.h"

namespace vantro::testing_client {
namespace {

using CacheControl = Components::Responses::BillingOfferSucceeded::Headers::CacheControlPayload;

// Adds a shorthand for refreshSession, whose 429 declares Retry-After and whose 503 does not,
// which makes it useful for both header and body cases.
class ResponseReadingTest : public ClientTestFixture {
protected:
    // Not a coroutine itself; it passes on the client's task. QCoro tasks start running when
    // called, so the response has to be queued before this is called.
    QCoro::Task<Operations::RefreshSession::Output> refresh()
    {
        Operations::RefreshSession::Input input;
        input.body.json.refreshToken = QStringLiteral("rt-1");
        return client.refreshSession(input);
    }
};

TEST_F(ResponseReadingTest, RetryAfterIsASignedWholeNumberOfSeconds)
{
    struct Row {
        // An empty list means the field is absent, which differs from a list holding one empty
        // value.
        QList<QByteArray> values; // one field per value
        std::optional<qint64> expected;
    };
    // An absent field is no error and reads as nullopt. Escapes are decoded before the number is
    // parsed, so "%31%32" becomes "12" and then 12. The last two rows are the ends of the qint64
    // range and must survive exactly.
    const Row accepted[] = {
        { {}, std::nullopt },
        { { "120" }, 120 },
        { { "+5" }, 5 },
        { { "-1" }, -1 },
        { { "0" }, 0 },
        { { "%31%32" }, 12 },
        { { "9223372036854775807" }, std::numeric_limits<qint64>::max() },
        { { "-9223372036854775808" }, std::numeric_limits<qint64>::min() },
    };
    for (const Row& row : accepted) {
        SCOPED_TRACE(row.values.join('|').toStdString());
        // The name is written in lower case here and as "Retry-After" in the refused cases, so
        // both spellings must find the field.
        HttpFields fields;
        for (const QByteArray& value : row.values)
            fields.append("retry-after", value);
        transport->enqueue(jsonResponse(429, validBody("TooManyRequestsError"), fields));
        const auto output = test::runUntilFinished(refresh());
        ASSERT_TRUE(output.tooManyRequests());
        EXPECT_EQ(output.tooManyRequests()->headers.retryAfter, row.expected);
    }

    // Nothing is trimmed, rounded or clamped: " 5" and "1.5" fail, and 9223372036854775808, one
    // past the largest qint64, is an error rather than the maximum. Two fields are joined to "5,
    // 7", which is no number. Broken escapes and "%FF", which is not UTF-8, fail too, as do digits
    // outside ASCII.
    const QList<QByteArray> refused[]
        = { { "1.5" }, { "12a" }, { "" }, { " 5" }, { "+" }, { "--1" }, { "Wed, 21 Oct 2026 07:28:00 GMT" },
              { "5", "7" }, { "9223372036854775808" }, { "%" }, { "%3" }, { "%zz" }, { "%FF" }, { "١٢" } };
    for (const QList<QByteArray>& values : refused) {
        SCOPED_TRACE(values.join('|').toStdString());
        HttpFields fields;
        for (const QByteArray& value : values)
            fields.append("Retry-After", value);
        transport->enqueue(jsonResponse(429, validBody("TooManyRequestsError"), fields));
        const ClientError error = expectClientError(refresh());
        EXPECT_EQ(error.code(), ClientError::Code::headerDecodingFailed);
        // The status survives the failure, so a caller still learns that this was a 429 although
        // its header could not be read.
        EXPECT_EQ(error.statusCode(), 429);
        EXPECT_EQ(error.codingPath(), JsonCodingPath { JsonCodingKey::key(QStringLiteral("Retry-After")) });
        EXPECT_EQ(error.operationID(), QStringLiteral("refreshSession"));
        for (const QByteArray& value : values) {
            // Short values are left out because they could match by chance. The empty value is
            // contained in any text, and a lone "5" or "%" proves little.
            if (value.size() > 2) {
                EXPECT_FALSE(QByteArray(error.what()).contains(value)) << error.what();
            }
        }
    }
}

TEST_F(ResponseReadingTest, CacheControlMustBeExactlyNoStore)
{
    // Holds whole fields and not just values, as the spelling of the name varies between rows.
    struct Row {
        QList<HttpFields::Field> fields;
        std::optional<CacheControl> expected;
    };
    // The name is matched without regard to case, the value with it. "%2D" decodes to a hyphen
    // before the comparison, so "no%2Dstore" counts as "no-store".
    const Row accepted[] = {
        { {}, std::nullopt },
        { { { "Cache-Control", "no-store" } }, CacheControl::noStore },
        { { { "cache-control", "no-store" } }, CacheControl::noStore },
        { { { "CACHE-CONTROL", "no-store" } }, CacheControl::noStore },
        { { { "Cache-Control", "no%2Dstore" } }, CacheControl::noStore },
    };
    for (const Row& row : accepted) {
        HttpFields fields;
        for (const auto& field : row.fields)
            fields.append(field.first, field.second);
        transport->enqueue(jsonResponse(200, validBody("BillingOffer"), fields));
        const auto output
            = test::runUntilFinished(client.getBillingOffer(Operations::GetBillingOffer::Input {}));
        ASSERT_TRUE(output.ok());
        EXPECT_EQ(output.ok()->headers.cacheControl, row.expected);
    }

    // No directive list is parsed: "no-store, max-age=0" fails although it contains the directive.
    // Repeating the right field fails as well, since the two join to "no-store, no-store".
    const QList<QByteArray> refused[] = { { "NO-STORE" }, { "no-store, max-age=0" }, { "no-store,private" },
        { "no-cache" }, { "" }, { " no-store" }, { "no-store", "no-store" }, { "no%2" } };
    for (const QList<QByteArray>& values : refused) {
        SCOPED_TRACE(values.join('|').toStdString());
        HttpFields fields;
        for (const QByteArray& value : values)
            fields.append("Cache-Control", value);
        transport->enqueue(jsonResponse(200, validBody("BillingOffer"), fields));
        const ClientError error
            = expectClientError(client.getBillingOffer(Operations::GetBillingOffer::Input {}));
        EXPECT_EQ(error.code(), ClientError::Code::headerDecodingFailed);
        EXPECT_EQ(error.codingPath(), JsonCodingPath { JsonCodingKey::key(QStringLiteral("Cache-Control")) });
    }
}

// Only the fields a response declares are read: the others may hold anything.
TEST_F(ResponseReadingTest, UndeclaredHeaderFieldsAreIgnored)
{
    // The same field with this value would fail getBillingOffer, whose 200 declares it; the
    // account response does not.
    transport->enqueue(
        jsonResponse(200, validBody("AccountProfile"), { { "Cache-Control", "private, max-age=9" } }));
    EXPECT_TRUE(
        test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {})).ok());

    // Retry-After is declared for the 429 of this operation but not for its 503, so text that is
    // no number does no harm here.
    transport->enqueue(
        jsonResponse(503, validBody("ServiceUnavailableError"), { { "Retry-After", "tomorrow" } }));
    EXPECT_TRUE(test::runUntilFinished(refresh()).serviceUnavailable());

    transport->enqueue(
        jsonResponse(503, validBody("BillingServiceUnavailableError"), { { "Retry-After", "x" } }));
    EXPECT_TRUE(test::runUntilFinished(client.getBillingStatus(Operations::GetBillingStatus::Input {}))
                    .serviceUnavailable());

    transport->enqueue(
        jsonResponse(503, validBody("SmsSendUnavailableError"), { { "Cache-Control", "no-cache" } }));
    EXPECT_TRUE(test::runUntilFinished(
        client.requestSmsVerificationChallenge(Operations::RequestSmsVerificationChallenge::Input {}))
                    .serviceUnavailable());
}

TEST_F(ResponseReadingTest, ResponsesDeclaredWithTheirOperationReadTheirHeaders)
{
    // Sent with no fields at all: a missing Content-Type still lets the body be read, and a
    // missing Cache-Control leaves the header empty.
    transport->enqueue(test::FakeAPITransport::response(200, {}, validBody("AccountContext")));
    const auto context = test::runUntilFinished(client.getCurrentAccountContext());
    ASSERT_TRUE(context.ok());
    EXPECT_FALSE(context.ok()->headers.cacheControl);
    EXPECT_EQ(context.ok()->body.json.accountId, QStringLiteral("acc-1"));

    // The valid body does not help, because the declared header is read first.
    transport->enqueue(jsonResponse(200, validBody("AccountContext"), { { "Cache-Control", "no-cache" } }));
    EXPECT_EQ(
        expectClientError(client.getCurrentAccountContext()).code(), ClientError::Code::headerDecodingFailed);

    using Current = Operations::GetCurrentBillingOrder::Output;
    // Compares with an output whose headers are default-made, so this also shows that cacheControl
    // stays empty without the field.
    transport->enqueue(test::FakeAPITransport::response(204));
    EXPECT_EQ(
        test::runUntilFinished(client.getCurrentBillingOrder(Operations::GetCurrentBillingOrder::Input {})),
        Current::noContent({}));
    // A 204 has no body to decode, so the junk is ignored while the declared header is still read.
    transport->enqueue(
        test::FakeAPITransport::response(204, { { "Cache-Control", "no-store" } }, QByteArray("junk")));
    const auto noStore
        = test::runUntilFinished(client.getCurrentBillingOrder(Operations::GetCurrentBillingOrder::Input {}));
    ASSERT_TRUE(noStore.noContent());
    EXPECT_EQ(
        noStore.noContent()->headers.cacheControl, Current::NoContent::Headers::CacheControlPayload::noStore);
    // Even without a body to read, a bad declared header fails the call, and the comparison is
    // case-sensitive here too.
    for (const QByteArray& value : { QByteArray("no-cache"), QByteArray("No-Store") }) {
        transport->enqueue(test::FakeAPITransport::response(204, { { "Cache-Control", value } }));
        EXPECT_EQ(
            expectClientError(client.getCurrentBillingOrder(Operations::GetCurrentBillingOrder::Input {}))
                .code(),
            ClientError::Code::headerDecodingFailed);
    }

    // The 204 of logout reads neither a field nor the body.
    transport->enqueue(test::FakeAPITransport::response(
        204, { { "Cache-Control", "garbage" }, { "Content-Type", "text/html" } }, QByteArray("{not json")));
    EXPECT_EQ(test::runUntilFinished(client.logout()), Operations::Logout::Output::noContent({}));
}

TEST_F(ResponseReadingTest, OnlyJsonMediaTypesAreRead)
{
    // Going by these rows, an absent type passes, and so does a wildcard on either side of the
    // slash. Text that names no type and subtype, such as "json", "" or ";", passes as well. Case,
    // parameters and surrounding spaces do not matter. Only a concrete type other than
    // application/json is turned down, as the list further down shows.
    const std::optional<QByteArray> readAsJson[] = { std::nullopt, "application/json",
        "application/json; charset=utf-8", "APPLICATION/JSON", "Application/Json;charset=UTF-8", "*/*",
        "application/*", "text/*", "json", "*/json", "", ";", "  application/json  ; q=1" };
    for (const auto& contentType : readAsJson) {
        SCOPED_TRACE(contentType.value_or("(absent)").toStdString());
        HttpFields fields;
        // nullopt adds no field, while "" adds an empty one; the two are separate cases.
        if (contentType)
            fields.append("Content-Type", *contentType);
        transport->enqueue(test::FakeAPITransport::response(200, fields, validBody("AccountProfile")));
        const auto output
            = test::runUntilFinished(client.getCurrentAccount(Operations::GetCurrentAccount::Input {}));
        ASSERT_TRUE(output.ok());
        EXPECT_EQ(output.ok()->body.json.maskedPhone, QStringLiteral("138****8000"));
    }

    // Refused before the body is read: the body here is no JSON, yet the failure is the media type.
    for (const QByteArray& contentType : { QByteArray("text/html"), QByteArray("application/problem+json"),
             QByteArray("text/plain; charset=utf-8"), QByteArray("application/jsonx") }) {
        SCOPED_TRACE(contentType.toStdString());
        transport->enqueue(
            test::FakeAPITransport::response(503, { { "content-type", contentType } }, QByteArray("<html>")));
        const ClientError error = expectClientError(refresh());
        EXPECT_EQ(error.code(), ClientError::Code::unexpectedContentType);
        EXPECT_EQ(error.statusCode(), 503);
    }
}

TEST_F(ResponseReadingTest, AMalformedHeaderFailsBeforeTheMediaType)
{
    // Header, media type and body are all wrong at once, so the code that comes back shows which
    // is looked at first.
    transport->enqueue(test::FakeAPITransport::response(
        429, { { "Retry-After", "soon" }, { "Content-Type", "text/html" } }, QByteArray("<html>")));
    EXPECT_EQ(expectClientError(refresh()).code(), ClientError::Code::headerDecodingFailed);
}

TEST_F(ResponseReadingTest, ADocumentedBodyMustBePresentAndValid)
{
    // No body at all and a body of zero bytes are different failures: this one is
    // missingResponseBody, the next, with an empty QByteArray, is bodyDecodingFailed.
    transport->enqueue(test::FakeAPITransport::response(200, { { "Content-Type", "application/json" } }));
    EXPECT_EQ(expectClientError(refresh()).code(), ClientError::Code::missingResponseBody);

    transport->enqueue(jsonResponse(200, QByteArray()));
    EXPECT_EQ(expectClientError(refresh()).code(), ClientError::Code::bodyDecodingFailed);

    transport->enqueue(jsonResponse(200, "not json"));
    EXPECT_EQ(expectClientError(refresh()).code(), ClientError::Code::bodyDecodingFailed);

    // A schema violation names where, never what: the token in the body stays out of the error.
    QByteArray body = validBody("RefreshSuccess");
    // QByteArray::replace does nothing when the text is not found. If the valid body spelled this
    // pair differently, the response would stay valid and the call would not fail.
    body.replace("\"sessionId\":\"s-1\"", "\"sessionId\":\"s-1\",\"extra\":\"secret-token-value\"");
    transport->enqueue(jsonResponse(200, body));
    const ClientError error = expectClientError(refresh());
    EXPECT_EQ(error.code(), ClientError::Code::bodyDecodingFailed);
    EXPECT_EQ(jsonCodingPathText(error.codingPath()), QStringLiteral("session.access.extra"));
    EXPECT_FALSE(QByteArray(error.what()).contains("secret-token-value"));
    // This is the refresh token of the valid body, a value that decodes without trouble and still
    // must not be quoted.
    EXPECT_FALSE(QByteArray(error.what()).contains("rt-secret-1"));
    EXPECT_STREQ(error.what(), "body decoding failed");
    EXPECT_EQ(error.operationID(), QStringLiteral("refreshSession"));
    EXPECT_EQ(error.statusCode(), 200);
    // The description replaces the key that the schema does not know with "(data key)", while
    // jsonCodingPathText above still gives "extra".
    EXPECT_EQ(jsonCodingPathDescription(error.codingPath()), QStringLiteral("session.access.(data key)"));
    // The decoding error is kept underneath, so code that needs the finer reason can rethrow it.
    try {
        std::rethrow_exception(error.underlyingError());
    } catch (const JsonDecodingError& decoding) {
        EXPECT_EQ(decoding.code(), JsonDecodingError::Code::dataCorrupted);
    }

    // Keys the server chose stay out of the description too, wherever they fail the body;
    // the coding path keeps them for code that looks. What the parser refuses lies on a path
    // of keys it read from the body, none of which the schema has vouched for yet.
    const std::pair<QByteArray, QByteArray> keyedFailures[] = {
        { "\"sessionId\":\"s-1\",\"rt-secret-key\":1", "session.access.(data key)" },
        { "\"sessionId\":\"s-1\",\"sessionId\":\"s-2\"", "(data key).(data key).(data key)" },
        { "\"sessionId\":\"s-1\",\"rt-secret-key\\u0000\":1", "(data key).(data key).(data key)" },
    };
    for (const auto& [edit, shownPath] : keyedFailures) {
        SCOPED_TRACE(edit.toStdString());
        QByteArray edited = validBody("RefreshSuccess");
        edited.replace("\"sessionId\":\"s-1\"", edit);
        transport->enqueue(jsonResponse(200, edited));
        const ClientError keyed = expectClientError(refresh());
        EXPECT_EQ(keyed.code(), ClientError::Code::bodyDecodingFailed);
        EXPECT_STREQ(keyed.what(), "body decoding failed");
        EXPECT_EQ(keyed.statusCode(), 200);
        EXPECT_EQ(jsonCodingPathDescription(keyed.codingPath()), QString::fromLatin1(shownPath));
        // Only checks that the full path was kept; the hidden names are still there for code that
        // asks.
        EXPECT_FALSE(jsonCodingPathText(keyed.codingPath()).isEmpty());
    }

    // A date-time that is no date-time fails the whole body.
    QByteArray order = validBody("BillingOrder");
    // A date without a time is not accepted as an instant, and no default time is filled in.
    order.replace("\"createdAt\":\"2026-03-01T08:30:00.000Z\"", "\"createdAt\":\"2026-03-01\"");
    transport->enqueue(jsonResponse(200, order, { { "Cache-Control", "no-store" } }));
    Operations::GetBillingOrder::Input input;
    input.path.orderId = QStringLiteral("o-1");
    EXPECT_EQ(jsonCodingPathText(expectClientError(client.getBillingOrder(input)).codingPath()),
        QStringLiteral("createdAt"));

    // With an offset or without a fraction, it reads.
    order = validBody("BillingOrder");
    // 16:30 at an offset of +08:00 is 08:30 UTC, the value expected below. The body also has no
    // fractional seconds, so one edit covers both variations.
    order.replace(
        "\"createdAt\":\"2026-03-01T08:30:00.000Z\"", "\"createdAt\":\"2026-03-01T16:30:00+08:00\"");
    // Unlike the response above, this one has no Cache-Control; the field is optional and the
    // order still reads.
    transport->enqueue(jsonResponse(200, order));
    const auto read = test::runUntilFinished(client.getBillingOrder(input));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.ok()->body.json.createdAt, QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC));
}

TEST(HeaderTextTest, JoinsRepeatedFieldsAndDecodesEscapes)
{
    // X-A appears twice in different case, and "%32" is the digit 2, hence "1, 2". The plus sign
    // stays a plus and is not taken for a space. "%E4%B8" holds two bytes of a three-byte UTF-8
    // character.
    const HttpFields fields { { "X-A", "1" }, { "x-a", "%32" }, { "X-B", "a+b%20c" }, { "X-C", "%E4%B8" } };
    EXPECT_EQ(APIResponseReader::headerText(fields, "X-A"), QStringLiteral("1, 2"));
    EXPECT_EQ(APIResponseReader::headerText(fields, "x-b"), QStringLiteral("a+b c"));
    EXPECT_EQ(APIResponseReader::headerText(fields, "X-C"), QString()); // not UTF-8: the empty text
    // An absent field is nullopt and an undecodable one the empty text, so a caller can tell "not
    // sent" from "sent but unreadable".
    EXPECT_EQ(APIResponseReader::headerText(fields, "X-D"), std::nullopt);
}

} // namespace
} // namespace vantro::testing_client
