/*
 * Pins down what the generated schema values look like outside the program: the JSON they encode
 * to, how they compare and hash, how they print and which raw values their enumerations accept.
 * The encoding tests compare whole JSON texts, so a renamed key, an extra field or a changed
 * number format fails them. The other tests go straight to the hashing, printing and raw value
 * functions. The tests share no state, since the small builders at the top return a fresh value on
 * each call.
 */
#include "SchemaCatalog.h"

#include "API/Generated/Operations/RecoverBillingOrderCode/InputBodyJsonPayload.h"
#include "API/Generated/Schemas.h"
#include "Support/JsonEncodingError.h"
#include "Support/JsonWriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantro::testing_schemas {
namespace {

using namespace Components::Schemas;

// The date is fixed at 1 March 2026, so expectations differ only in the time: utc(8, 29, 59, 7)
// must appear on the wire as 2026-03-01T08:29:59.007Z.
QDateTime utc(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(h, m, s, ms), Qt::UTC);
}

// Encodes with the client's options and turns the canonical JSON into one line of text. The
// expected strings list keys alphabetically, not in the order of the members: DiagnosticApp is
// filled starting with its version but is written starting with "architecture".
template <typename T> std::string bytes(const T& value)
{
    return canonical(value.encode(clientEncodingOptions())).toStdString();
}

// Leaves taskId and durationMs unset so that a test can add just the optional it is about. Two
// calls give equal values, which the equality test relies on.
DiagnosticEvent event()
{
    DiagnosticEvent event;
    event.occurredAt = utc(8, 30, 0);
    event.category = DiagnosticCategory::customAsr;
    event.stage = DiagnosticStage::providerRequest;
    event.code = DiagnosticCode::providerProtocolViolation;
    return event;
}

TEST(SchemaEncodingTest, AbsentOptionalsAreLeftOutAndZeroIsWritten)
{
    // taskId is not set here, and the expected text has no such key at all: an absent optional is
    // not written as null.
    DiagnosticIncident incident;
    incident.category = DiagnosticCategory::dictation;
    incident.stage = DiagnosticStage::streamStart;
    incident.code = DiagnosticCode::protocolViolation;
    EXPECT_EQ(
        bytes(incident), R"({"category":"dictation","code":"PROTOCOL_VIOLATION","stage":"stream_start"})");

    DiagnosticEvent withoutExtras = event();
    EXPECT_EQ(bytes(withoutExtras),
        R"({"category":"custom_asr","code":"PROVIDER_PROTOCOL_VIOLATION","occurredAt":"2026-03-01T08:30:00.000Z",)"
        R"("stage":"provider_request"})");
    // A duration of 0 is present, unlike an unset one. An encoder that tested the value instead of
    // its presence would drop the key, and this comparison would fail.
    DiagnosticEvent zeroDuration = event();
    zeroDuration.durationMs = 0;
    zeroDuration.taskId = QStringLiteral("t-9");
    EXPECT_EQ(bytes(zeroDuration),
        R"({"category":"custom_asr","code":"PROVIDER_PROTOCOL_VIOLATION","durationMs":0,)"
        R"("occurredAt":"2026-03-01T08:30:00.000Z","stage":"provider_request","taskId":"t-9"})");

    SmsChallengeVerificationRequest verification { QStringLiteral("c-1"), QStringLiteral("123456"),
        std::nullopt };
    EXPECT_EQ(bytes(verification), R"({"challengeId":"c-1","verificationCode":"123456"})");
}

TEST(SchemaEncodingTest, ConstantsAndClosedSetsAreWrittenAsTheirWireValues)
{
    // The value is default-constructed, so the product identifier has to come from the type itself
    // and not from the caller.
    EXPECT_EQ(bytes(BillingOrderRequest {}), R"({"productId":"vantro-monthly-cloud-10h"})");
    EXPECT_EQ(bytes(DiagnosticTooManyRequestsError {}),
        "{\"code\":\"TOO_MANY_REQUESTS\",\"message\":"
        "\"\xE9\x97\xAE\xE9\xA2\x98\xE5\x8F\x91\xE9\x80\x81\xE8\xBF\x87"
        "\xE4\xBA\x8E\xE9\xA2\x91\xE7\xB9\x81\xEF\xBC\x8C\xE8\xAF\xB7\xE7\xA8\x8D\xE5\x90\x8E\xE9\x87\x8D\xE8"
        "\xAF\x95\","
        "\"retryAfterSeconds\":0}");

    // Enumerator names differ from the wire values where C++ allows no such identifier: zhHans
    // must become "zh-Hans" and x8664 must become "x86_64".
    DiagnosticApp app { QStringLiteral("1.0"), QStringLiteral("7"), DiagnosticApp::LocalePayload::zhHans,
        DiagnosticApp::ArchitecturePayload::x8664 };
    EXPECT_EQ(bytes(app), R"({"architecture":"x86_64","build":"7","locale":"zh-Hans","version":"1.0"})");
    DiagnosticSystem system { QStringLiteral("12"), DiagnosticSystem::MicrophonePayload::notDetermined,
        DiagnosticSystem::AccessibilityPayload::restricted };
    EXPECT_EQ(
        bytes(system), R"({"accessibility":"restricted","macOSVersion":"12","microphone":"not_determined"})");
    EXPECT_EQ(bytes(DiagnosticService { DiagnosticService::ModePayload::vantroCloud }),
        R"({"mode":"vantro_cloud"})");
}

TEST(SchemaEncodingTest, ReportRequestWritesNumbersDatesAndAnEmptyEventList)
{
    // schemaVersion and the consent's promptVersion are never assigned below, yet both are
    // expected as 1, so they must come from the defaults. The event list also stays untouched and
    // has to appear as an empty array, not be left out like an absent optional.
    DiagnosticReportRequest request;
    request.reportId = QStringLiteral("r");
    request.installationId = QStringLiteral("i");
    // 16:30 at an offset of 8 * 3600 = 28800 seconds is 08:30 UTC, so the encoder has to convert
    // the time and not just append a Z to the local one.
    request.consent.confirmedAt = QDateTime(QDate(2026, 3, 1), QTime(16, 30, 0), Qt::OffsetFromUTC, 8 * 3600);
    // The 7 milliseconds check the zero padding: they must be written as .007, not as .7.
    request.occurredAt = utc(8, 29, 59, 7);
    request.app = { QStringLiteral("1"), QStringLiteral("2"), DiagnosticApp::LocalePayload::en,
        DiagnosticApp::ArchitecturePayload::unknown };
    request.system = { QStringLiteral("3"), DiagnosticSystem::MicrophonePayload::authorized,
        DiagnosticSystem::AccessibilityPayload::denied };
    request.service = { DiagnosticService::ModePayload::custom };
    request.incident = { DiagnosticCategory::update, std::nullopt, DiagnosticStage::updateInstall,
        DiagnosticCode::updateInstallFailed };
    // Uses the writer directly because this test is about the indented layout: two spaces a level,
    // a space on both sides of the colon, and [] kept on one line. The data holds no slash, so
    // escapeSlashes leaves no trace in the expected text.
    const QByteArray written = JsonWriter::write(
        request.encode(clientEncodingOptions()), { .escapeSlashes = true, .prettyPrinted = true });
    const QByteArray expected = R"({
  "app" : {
    "architecture" : "unknown",
    "build" : "2",
    "locale" : "en",
    "version" : "1"
  },
  "consent" : {
    "confirmedAt" : "2026-03-01T08:30:00.000Z",
    "promptVersion" : 1
  },
  "events" : [],
  "incident" : {
    "category" : "update",
    "code" : "UPDATE_INSTALL_FAILED",
    "stage" : "update_install"
  },
  "installationId" : "i",
  "occurredAt" : "2026-03-01T08:29:59.007Z",
  "reportId" : "r",
  "schemaVersion" : 1,
  "service" : {
    "mode" : "custom"
  },
  "system" : {
    "accessibility" : "denied",
    "macOSVersion" : "3",
    "microphone" : "authorized"
  }
})";
    EXPECT_EQ(written.toStdString(), expected.toStdString());
}

TEST(SchemaEncodingTest, AnOrderWithoutOptionalsHasSevenKeys)
{
    // Five members are set, and amountFen 0 and currency "CNY" come from the defaults, which makes
    // the seven keys. The optional members stay unset and must not show up.
    BillingOrder order;
    order.orderId = QStringLiteral("o-1");
    order.status = BillingOrder::StatusPayload::paymentException;
    order.createdAt = utc(8, 0, 0);
    order.expiresAt = utc(9, 0, 0);
    order.serverTime = utc(8, 1, 0);
    EXPECT_EQ(bytes(order),
        R"({"amountFen":0,"createdAt":"2026-03-01T08:00:00.000Z","currency":"CNY","expiresAt":"2026-03-01T09:00:00.000Z",)"
        R"("orderId":"o-1","serverTime":"2026-03-01T08:01:00.000Z","status":"payment_exception"})");
}

TEST(SchemaEncodingTest, ADateWithoutAWireFormFailsTheEncoding)
{
    BillingOrder order; // dates left invalid
    // A default-constructed QDateTime is invalid and has no ISO text. The encoder has to throw,
    // because an empty or null date would otherwise go out as if it were a proper one.
    EXPECT_THROW(order.encode(clientEncodingOptions()), JsonEncodingError);
}

TEST(SchemaEncodingTest, TheRecoverBodyIsTheEmptyObject)
{
    EXPECT_EQ(bytes(Operations::RecoverBillingOrderCode::InputBodyJsonPayload {}), "{}");
}

TEST(SchemaEqualityTest, OptionalPresenceTakesPartInEqualityAndHashing)
{
    DiagnosticIncident a { DiagnosticCategory::dictation, std::nullopt, DiagnosticStage::audioPump,
        DiagnosticCode::audioBufferOverflow };
    DiagnosticIncident b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // A null QString inside the optional still makes the optional present, so b now differs from
    // a, whose taskId is absent. The hash has to take in presence as well, or the inequality two
    // lines below would fail.
    b.taskId = QString();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));

    DiagnosticReportRequest withEvent;
    withEvent.events.push_back(event());
    DiagnosticReportRequest withoutEvent;
    EXPECT_NE(withEvent, withoutEvent);
    EXPECT_NE(qHash(withEvent), qHash(withoutEvent));
    // The second event is built separately, so equality here means that the list is compared by
    // content.
    withoutEvent.events.push_back(event());
    EXPECT_EQ(withEvent, withoutEvent);
    // Both sides need the same seed, because hashes made with different seeds cannot be compared.
    // The 3 shows that equal values also agree under a seed other than the default.
    EXPECT_EQ(qHash(withEvent, 3), qHash(withoutEvent, 3));
}

TEST(SchemaEqualityTest, DatesCompareByInstant)
{
    // 08:00 UTC and 16:00 at +08:00 are the same instant. As the two values are equal, their
    // hashes must match too, so the hash may not depend on the offset or the local time.
    DiagnosticReportSuccess a { QStringLiteral("n"), QStringLiteral("r"), utc(8, 0, 0) };
    DiagnosticReportSuccess b { QStringLiteral("n"), QStringLiteral("r"),
        QDateTime(QDate(2026, 3, 1), QTime(16, 0, 0), Qt::OffsetFromUTC, 8 * 3600) };
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

// PrintTo is the hook GoogleTest calls to show a value in a failure message, so this returns the
// text that would end up in a test log.
template <typename T> std::string printed(const T& value)
{
    std::ostringstream out;
    PrintTo(value, &out);
    return out.str();
}

// A type that contains a secret-bearing type must redact itself as a whole. If the outer type
// printed its fields, the values next to the nested one would still appear.
TEST(SchemaPrintingTest, TypesHoldingSecretsPrintRedacted)
{
    // The second member is left empty; the redacted form shows no field, so its value does not
    // matter here.
    const AccessSession access { QStringLiteral("at-secret"), {}, QStringLiteral("d"), QStringLiteral("s") };
    const RefreshSession refresh { QStringLiteral("rt-secret") };
    const SessionBundle bundle { access, refresh };
    EXPECT_EQ(printed(access), "AccessSession(redacted)");
    EXPECT_EQ(printed(refresh), "RefreshSession(redacted)");
    EXPECT_EQ(printed(bundle), "SessionBundle(redacted)");
    EXPECT_EQ(printed(AuthenticationSuccess { true, {}, bundle }), "AuthenticationSuccess(redacted)");
    EXPECT_EQ(printed(RefreshSuccess { bundle }), "RefreshSuccess(redacted)");
    EXPECT_EQ(printed(RefreshRequest { QStringLiteral("rt-secret"), QStringLiteral("id") }),
        "RefreshRequest(redacted)");
    EXPECT_EQ(
        printed(SmsChallengeRequest { QStringLiteral("13800138000") }), "SmsChallengeRequest(redacted)");
    EXPECT_EQ(printed(SmsChallengeVerificationRequest {
                  QStringLiteral("c"), QStringLiteral("123456"), std::nullopt }),
        "SmsChallengeVerificationRequest(redacted)");
    EXPECT_EQ(printed(AccountContext { QStringLiteral("acc") }), "AccountContext(redacted)");
}

TEST(SchemaPrintingTest, OtherTypesPrintTheirFields)
{
    BillingStatus status;
    status.kind = BillingStatus::KindPayload::trial;
    status.remainingDurationMs = 5;
    // The empty braces leave the currency at its default, which prints as "CNY". The expected text
    // also fixes how other fields look: enumerations as quoted raw values, absent dates as nil,
    // and a nested type under its qualified name.
    status.membershipPurchase = BillingStatus::MembershipPurchasePayload { 100, {} };
    EXPECT_EQ(printed(status),
        R"(BillingStatus(kind: "trial", status: "active", remainingDurationMs: 5, startsAt: nil, endsAt: nil, )"
        R"(purchaseAllowed: false, membershipPurchase: BillingStatus.MembershipPurchasePayload(paidAmountFen: 100, )"
        R"(currency: "CNY")))");
}

TEST(SchemaEnumerationTest, DiagnosticVocabulariesKeepTheirWireValuesInOrder)
{
    const auto categories = allCases<DiagnosticCategory>();
    // An assertion and not an expectation, because the next line reads index 5 and would run past
    // the end of a shorter list.
    ASSERT_EQ(categories.size(), 7u);
    EXPECT_EQ(rawValue(categories[5]), u"custom_asr");
    EXPECT_EQ(allCases<DiagnosticStage>().size(), 20u);
    EXPECT_EQ(rawValue(DiagnosticStage::providerResponse), u"provider_response");
    EXPECT_EQ(allCases<DiagnosticCode>().size(), 18u);
    EXPECT_EQ(rawValue(DiagnosticCode::abnormalExit), u"ABNORMAL_EXIT");
    // Every code must survive the trip to its raw value and back. The lower-case form must be
    // refused, so ABNORMAL_EXIT is accepted while abnormal_exit gives nullopt.
    for (const DiagnosticCode code : allCases<DiagnosticCode>()) {
        EXPECT_EQ(fromRawValue<DiagnosticCode>(rawValue(code)), code);
        EXPECT_EQ(fromRawValue<DiagnosticCode>(rawValue(code).toString().toLower()), std::nullopt);
    }
    for (const DiagnosticStage stage : allCases<DiagnosticStage>())
        EXPECT_EQ(fromRawValue<DiagnosticStage>(rawValue(stage)), stage);
    // Matching is case-sensitive and works on wire values only: the enumerator name customAsr is
    // refused, although custom_asr would be found.
    EXPECT_EQ(fromRawValue<DiagnosticCategory>(u"Dictation"), std::nullopt);
    EXPECT_EQ(fromRawValue<DiagnosticCategory>(u"customAsr"), std::nullopt);
}

TEST(SchemaEnumerationTest, ConstantsAcceptOnlyTheirOneValue)
{
    using Version = DiagnosticReportRequest::SchemaVersionPayload;
    EXPECT_EQ(rawValue(Version::_1), 1);
    EXPECT_EQ(fromRawValue<Version>(1), Version::_1);
    // An unknown version gives nullopt and is not mapped to the nearest known one, so a caller can
    // tell that it does not understand the value.
    EXPECT_EQ(fromRawValue<Version>(2), std::nullopt);
    using Message = TooManyRequestsError::MessagePayload;
    // The full-width comma cannot be part of an identifier, so its code point stands in the
    // enumerator name as _xFF0C_. The raw value holds the real character, and the same sentence
    // with an ASCII comma is refused below.
    EXPECT_EQ(
        rawValue(Message::请求过于频繁_xFF0C_请稍后重试), QString::fromUtf8("请求过于频繁，请稍后重试"));
    EXPECT_EQ(fromRawValue<Message>(QString::fromUtf8("请求过于频繁,请稍后重试")), std::nullopt);
    EXPECT_EQ(rawValue(BillingOffer::ProductIdPayload::vantroMonthlyCloud10h), u"vantro-monthly-cloud-10h");
}

TEST(SchemaEnumerationTest, CodingKeysMatchKeysExactly)
{
    using Keys = SmsChallengeAccepted::CodingKeys;
    EXPECT_EQ(rawValue(Keys::challengeId), u"challengeId");
    EXPECT_EQ(fromRawValue<Keys>(u"challengeId"), Keys::challengeId);
    EXPECT_EQ(fromRawValue<Keys>(u"ChallengeId"), std::nullopt);
    EXPECT_EQ(allCases<Keys>().size(), 4u);
    // The empty body has no keys, so allCases must also work for an enumeration without
    // enumerators.
    EXPECT_EQ(allCases<Operations::RecoverBillingOrderCode::InputBodyJsonPayload::CodingKeys>().size(), 0u);
}

} // namespace
} // namespace vantro::testing_schemas
