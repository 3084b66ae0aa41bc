#include "Diagnostics/OpenAPIDiagnosticReportService.h"
#include "Diagnostics/DiagnosticEnvelopeValidationError.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Diagnostics/DiagnosticReportServiceError.h"
#include "Support/FakeWallClock.h"

#include "DiagnosticTestValues.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using Code = DiagnosticReportServiceError::Code;

// Number and id are pasted in without JSON escaping, so they must not hold quotes or backslashes.
// The time has an offset and one fractional digit: 10:05:01.5+08:00 has to come out as
// 02:05:01.500Z.
QByteArray successBody(const QByteArray& number, const QByteArray& reportId)
{
    return R"({"diagnosticNumber":")" + number + R"(","reportId":")" + reportId
        + R"(","receivedAt":"2026-03-01T10:05:01.5+08:00"})";
}

LoopbackHttpResponse json(int status, const QByteArray& body)
{
    LoopbackHttpResponse response = LoopbackHttpResponse::status(status);
    response.header("Content-Type", "application/json").body(body);
    return response;
}

const QByteArray sampleId = "6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B";

// The report upload against a real TLS server on the loopback interface, trusted through the
// test CA only.
class OpenAPIDiagnosticReportServiceTest : public testing::Test {
protected:
    OpenAPIDiagnosticReportServiceTest()
    {
        // The server has to listen before the service is built, because its port goes into the
        // base URL.
        EXPECT_TRUE(m_server.listen(m_authority.serverConfiguration()));
        // Puts the service's time at the moment the sample report belongs to. With the clock too
        // far from it, the report would be refused and no request sent.
        m_clock->set(std::chrono::system_clock::time_point(
            std::chrono::milliseconds(test::sampleNow().toMSecsSinceEpoch())));
        m_service = OpenAPIDiagnosticReportService::production(
            QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.port())), m_clock,
            m_authority.clientConfiguration());
    }

    // Turns the service's exception into a value, so that a test can compare success and failure
    // in the same way. Only DiagnosticReportServiceError is caught here; other exceptions pass
    // through to the test.
    std::variant<DiagnosticReportSuccess, Code> submit(const DiagnosticReportEnvelope& envelope)
    {
        try {
            return runUntilFinished(m_service->submit(envelope), std::chrono::seconds(30));
        } catch (const DiagnosticReportServiceError& error) {
            if (error.code() == Code::rateLimited)
                m_retryAfter = error.retryAfterSeconds();
            return error.code();
        }
    }

    TestCertificateAuthority m_authority;
    LoopbackHttpServer m_server;
    std::shared_ptr<FakeWallClock> m_clock = std::make_shared<FakeWallClock>();
    std::shared_ptr<OpenAPIDiagnosticReportService> m_service;
    std::optional<qint64> m_retryAfter;
};

TEST_F(OpenAPIDiagnosticReportServiceTest, SendsTheValidatedCompactBytesWithoutCredentialsOrCookies)
{
    // The first answer tries to set a cookie; the second request must not carry it.
    LoopbackHttpResponse first = json(201, successBody("RV-ABCD2345", sampleId));
    first.header("Set-Cookie", "session=secret; Path=/");
    m_server.enqueue(first);
    // The same report is sent twice: 200 is accepted like 201, and the different number shows that
    // the second result comes from the second answer.
    m_server.enqueue(json(200, successBody("RV-ZZZZ9999", sampleId.toLower())));
    const DiagnosticReportEnvelope envelope = test::sampleEnvelope();

    const auto created = submit(envelope);
    ASSERT_TRUE(std::holds_alternative<DiagnosticReportSuccess>(created));
    EXPECT_EQ(std::get<DiagnosticReportSuccess>(created),
        (DiagnosticReportSuccess {
            QStringLiteral("RV-ABCD2345"), envelope.reportId, test::stamp("2026-03-01T02:05:01.500Z") }));
    const auto replayed = submit(envelope);
    ASSERT_TRUE(std::holds_alternative<DiagnosticReportSuccess>(replayed));
    EXPECT_EQ(std::get<DiagnosticReportSuccess>(replayed).diagnosticNumber, QStringLiteral("RV-ZZZZ9999"));

    ASSERT_EQ(m_server.requests().size(), 2);
    for (const LoopbackHttpRequest& request : m_server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path(), QStringLiteral("/v1/diagnostic-reports"));
        EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_FALSE(request.hasHeader("Cookie"));
        EXPECT_EQ(request.body, DiagnosticJSONCodec::encode(envelope));
    }
}

TEST_F(OpenAPIDiagnosticReportServiceTest, AnswersMapStrictly)
{
    const QByteArray invalid = R"({"code":"DIAGNOSTIC_INVALID","message":"诊断信息格式无效"})";
    struct Case {
        const char* name;
        LoopbackHttpResponse response;
        std::variant<QString, Code> expected;
        std::optional<qint64> retryAfter = std::nullopt;
    };
    LoopbackHttpResponse throttledWithHeader = json(429,
        R"({"code":"TOO_MANY_REQUESTS","message":"问题发送过于频繁，请稍后重试","retryAfterSeconds":60})");
    // The body says 60 and the header 30; the table expects 30, so the header wins when both are
    // present.
    throttledWithHeader.header("Retry-After", "30");
    LoopbackHttpResponse redirect = LoopbackHttpResponse::status(302);
    // Points back at the same server, so a followed redirect would show up as an additional
    // request.
    redirect.header("Location", m_server.url(QStringLiteral("/v1/diagnostic-reports")).toString().toUtf8());
    // The status alone doesn't decide: 400 gives invalidRequest with DIAGNOSTIC_INVALID but
    // unavailable with OTHER, and a 201 that isn't JSON is unavailable too. 413 gives tooLarge
    // even though its body carries the code DIAGNOSTIC_INVALID.
    const Case cases[] = {
        { "201", json(201, successBody("RV-23456789", sampleId)), QStringLiteral("RV-23456789") },
        { "429 with header", throttledWithHeader, Code::rateLimited, 30 },
        { "429 without header",
            json(429,
                R"({"code":"TOO_MANY_REQUESTS","message":"问题发送过于频繁，请稍后重试","retryAfterSeconds":60})"),
            Code::rateLimited, 60 },
        { "400", json(400, invalid), Code::invalidRequest },
        { "400 with another code", json(400, R"({"code":"OTHER","message":"诊断信息格式无效"})"),
            Code::unavailable },
        { "409", json(409, R"({"code":"REPORT_ID_CONFLICT","message":"诊断报告编号冲突"})"), Code::conflict },
        { "413", json(413, invalid), Code::tooLarge },
        { "503", json(503, R"({"code":"SERVICE_UNAVAILABLE","message":"问题暂时无法发送，请稍后重试"})"),
            Code::unavailable },
        { "401", json(401, "{}"), Code::protocolViolation },
        { "500", json(500, "{}"), Code::protocolViolation },
        { "302 is not followed", redirect, Code::protocolViolation },
        { "201 as text",
            LoopbackHttpResponse::status(201).header("Content-Type", "text/plain").body("RV-23456789"),
            Code::unavailable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = m_server.requests().size();
        m_server.enqueue(c.response);
        // submit writes this only for rateLimited; a value left over from a 429 case would fail
        // the cases after it, which expect none.
        m_retryAfter.reset();
        const auto outcome = submit(test::sampleEnvelope());
        if (const auto* number = std::get_if<QString>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<DiagnosticReportSuccess>(outcome));
            EXPECT_EQ(std::get<DiagnosticReportSuccess>(outcome).diagnosticNumber, *number);
        } else {
            ASSERT_TRUE(std::holds_alternative<Code>(outcome));
            EXPECT_EQ(std::get<Code>(outcome), std::get<Code>(c.expected));
            EXPECT_EQ(m_retryAfter, c.retryAfter);
        }
        EXPECT_EQ(m_server.requests().size(), before + 1); // one request, no redirect followed
    }
}

TEST_F(OpenAPIDiagnosticReportServiceTest, NetworkFailureIsUnavailable)
{
    // Qt sends a request again once when a kept-alive connection closes under it.
    m_server.enqueue(LoopbackHttpResponse::dropConnection());
    // The second drop is there for that resend, so the retry gets no answer either.
    m_server.enqueue(LoopbackHttpResponse::dropConnection());
    EXPECT_EQ(
        submit(test::sampleEnvelope()), (std::variant<DiagnosticReportSuccess, Code>(Code::unavailable)));
}

TEST_F(OpenAPIDiagnosticReportServiceTest, ReportNumbersAndIdentifiersOfTheWrongFormAreProtocolViolations)
{
    const std::pair<QByteArray, bool> numbers[] = {
        { "RV-ABCDEFGH", true },
        { "RV-2345678Z", true },
        { "RV-1BCDEFGH", false },
        { "RV-IBCDEFGH", false },
        { "RV-OBCDEFGH", false },
        { "RV-abcdefgh", false },
        { "RV-ABCDEFG", false },
        { "RV-ABCDEFGHJ", false },
        { "rv-ABCDEFGH", false },
        { " RV-ABCDEFGH", false },
    };
    for (const auto& [number, valid] : numbers) {
        SCOPED_TRACE(number.toStdString());
        m_server.enqueue(json(201, successBody(number, sampleId)));
        const auto outcome = submit(test::sampleEnvelope());
        EXPECT_EQ(std::holds_alternative<DiagnosticReportSuccess>(outcome), valid);
        if (!valid)
            EXPECT_EQ(std::get<Code>(outcome), Code::protocolViolation);
    }
    // QUuid::fromString also reads the braced form, so parsing alone wouldn't refuse this answer.
    m_server.enqueue(json(201, successBody("RV-ABCDEFGH", "{6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B}")));
    EXPECT_EQ(submit(test::sampleEnvelope()),
        (std::variant<DiagnosticReportSuccess, Code>(Code::protocolViolation)));
}

TEST_F(OpenAPIDiagnosticReportServiceTest, InvalidReportIsRefusedBeforeAnyRequest)
{
    DiagnosticReportEnvelope tooLarge = test::sampleEnvelope();
    // Each added 1 is one byte in the JSON, so padding by the difference lands exactly on 65537,
    // one byte over 64 KiB.
    tooLarge.app.version += QString(65537 - DiagnosticJSONCodec::encode(tooLarge).size(), u'1');
    ASSERT_EQ(DiagnosticJSONCodec::encode(tooLarge).size(), 65537);
    try {
        runUntilFinished(m_service->submit(tooLarge));
        FAIL() << "sent";
    } catch (const DiagnosticEnvelopeValidationError& error) {
        EXPECT_EQ(error.code(), DiagnosticEnvelopeValidationError::Code::encodedTooLarge);
    }
    // The sample report itself is unchanged; eight days later on the service's clock it is no
    // longer accepted.
    m_clock->advance(std::chrono::days(8));
    EXPECT_THROW(
        runUntilFinished(m_service->submit(test::sampleEnvelope())), DiagnosticEnvelopeValidationError);
    // Lets outstanding events run first, so that a connection still being set up would be counted
    // below.
    test::drain();
    EXPECT_EQ(m_server.connectionCount(), 0);
}

} // namespace
} // namespace vantro
