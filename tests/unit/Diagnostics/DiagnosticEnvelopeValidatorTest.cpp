/*
 * Exercises the envelope validator by altering a known-good sample and checking which error code
 * comes back first. Most checks go through validationFailure, which turns the thrown error into an
 * optional code, so accepted and refused envelopes can be compared in one table. The current time
 * is passed in rather than read from a clock, which lets the age and ordering limits be tested to
 * the millisecond. Further tests pin the encoded size limit, the returned bytes and the two text
 * predicates for versions and build numbers.
 */
#include "Diagnostics/DiagnosticEnvelopeValidator.h"
#include "Diagnostics/DiagnosticJSONCodec.h"

#include "DiagnosticTestValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using test::sampleEnvelope;
using test::sampleEvent;
using test::sampleNow;
using test::stamp;
using Code = DiagnosticEnvelopeValidationError::Code;

// Gives nullopt when validation accepts the envelope, otherwise the code of the error. Only
// DiagnosticEnvelopeValidationError is caught, so an exception of another type escapes and fails
// the test instead of passing for a validation result.
std::optional<Code> validationFailure(
    const DiagnosticReportEnvelope& envelope, const QDateTime& now = sampleNow())
{
    try {
        DiagnosticEnvelopeValidator::validate(envelope, now);
        return std::nullopt;
    } catch (const DiagnosticEnvelopeValidationError& error) {
        return error.code();
    }
}

// A timestamp that no canonical text can hold: the one an invalid date gives.
DiagnosticTimestamp nonCanonical()
{
    return DiagnosticTimestamp::fromDate(QDateTime());
}

// The sample grown to an exact encoded size with digits appended to its version.
DiagnosticReportEnvelope envelopeOfEncodedSize(qsizetype size)
{
    DiagnosticReportEnvelope envelope = sampleEnvelope();
    const qsizetype base = DiagnosticJSONCodec::encode(envelope).size();
    // Each appended 9 is one byte in the JSON, so the padding adds exactly size - base bytes. The
    // size asked for must not be below that of the plain sample, since nothing can be taken away.
    // Digits keep the version's characters valid, which leaves its length as the only thing wrong
    // with it.
    envelope.app.version += QString(size - base, u'9');
    return envelope;
}

TEST(DiagnosticEnvelopeValidatorTest, ChecksRunInOrderAndTheFirstFailureWins)
{
    // One row: a change made to a fresh sample, the code expected (nullopt for acceptance) and the
    // time to validate at. Rows that leave out the last field use sampleNow().
    struct Case {
        const char* name;
        std::function<void(DiagnosticReportEnvelope&)> change;
        std::optional<Code> expected;
        QDateTime now = sampleNow();
    };
    // The sample's consent time, from which the rows on clock tolerance derive their own now. With
    // now at 10:00:00.000 the consent lies exactly 300 s ahead and passes; with now at
    // 09:59:59.999 it lies 300.001 s ahead and fails.
    const QDateTime consent = test::utc(2026, 3, 1, 10, 5);
    // Rows with two faults fix the order of the checks: encoding before schema, prompt version
    // before app version, build before system version, event time before duration, and duration
    // before status. Reordering the validator changes which code these rows get, even though the
    // envelope is still refused. The other rows sit on both sides of a limit, such as 20 and 21
    // events, or 3600000 and 3600001 ms.
    const Case cases[] = {
        { "valid sample", [](auto&) {}, std::nullopt },
        { "schema 2 with a non-canonical event time fails on the time (encoding comes first)",
            [](auto& e) {
                e.schemaVersion = 2;
                e.events[0].occurredAt = nonCanonical();
            },
            Code::timestamp },
        { "schema 2", [](auto& e) { e.schemaVersion = 2; }, Code::schemaVersion },
        { "prompt 2 and a bad version",
            [](auto& e) {
                e.consent.promptVersion = 2;
                e.app.version = QStringLiteral("x");
            },
            Code::promptVersion },
        { "app version single number", [](auto& e) { e.app.version = QStringLiteral("1"); },
            Code::appVersion },
        { "build with a letter, bad system version",
            [](auto& e) {
                e.app.build = QStringLiteral("4a");
                e.system.macOSVersion = QStringLiteral("x");
            },
            Code::build },
        { "system version five parts", [](auto& e) { e.system.macOSVersion = QStringLiteral("1.2.3.4.5"); },
            Code::macOSVersion },
        { "20 events", [](auto& e) { e.events = QList<DiagnosticEvent>(20, e.events[0]); }, std::nullopt },
        { "21 events", [](auto& e) { e.events = QList<DiagnosticEvent>(21, e.events[0]); },
            Code::eventCount },
        { "non-canonical incident time", [](auto& e) { e.occurredAt = nonCanonical(); }, Code::timestamp },
        { "incident equal to consent", [](auto& e) { e.occurredAt = e.consent.confirmedAt; }, std::nullopt },
        { "incident after consent", [](auto& e) { e.occurredAt = stamp("2026-03-01T10:05:00.001Z"); },
            Code::timeOrdering },
        { "consent exactly now + 300 s", [](auto&) {}, std::nullopt, consent.addSecs(-300) },
        { "consent 1 ms beyond now + 300 s", [](auto&) {}, Code::timeOrdering,
            consent.addSecs(-300).addMSecs(-1) },
        { "incident exactly now - 7 days", [](auto&) {}, std::nullopt, test::utc(2026, 3, 8, 10, 0) },
        { "incident 1 ms older than 7 days", [](auto&) {}, Code::incidentExpired,
            test::utc(2026, 3, 8, 10, 0).addMSecs(1) },
        { "event after consent", [](auto& e) { e.events[0].occurredAt = stamp("2026-03-01T10:05:00.001Z"); },
            Code::timeOrdering },
        { "event ten days old", [](auto& e) { e.events[0].occurredAt = stamp("2026-02-19T10:00:00.000Z"); },
            std::nullopt },
        { "event after consent with bad duration",
            [](auto& e) {
                // The event lies one minute after the consent and also has a duration of -1, so
                // the expected timeOrdering shows that the time is looked at first.
                e.events[0]
                    = sampleEvent(stamp("2026-03-01T10:06:00.000Z"), DiagnosticCode::pasteEventFailed, -1);
            },
            Code::timeOrdering },
        { "duration 0", [](auto& e) { e.events[0].durationMs = 0; }, std::nullopt },
        { "duration 3600000", [](auto& e) { e.events[0].durationMs = 3600000; }, std::nullopt },
        { "duration -1", [](auto& e) { e.events[0].durationMs = -1; }, Code::duration },
        { "duration 3600001", [](auto& e) { e.events[0].durationMs = 3600001; }, Code::duration },
        { "status 100 and 599",
            [](auto& e) {
                e.events[0].httpStatus = 100;
                // Copies the event so that both ends of the accepted range, 100 and 599, are
                // tested in one envelope.
                e.events.append(e.events[0]);
                e.events[1].httpStatus = 599;
            },
            std::nullopt },
        { "status 99", [](auto& e) { e.events[0].httpStatus = 99; }, Code::httpStatus },
        { "status 600", [](auto& e) { e.events[0].httpStatus = 600; }, Code::httpStatus },
        { "bad duration and bad status",
            [](auto& e) {
                e.events[0].durationMs = -1;
                e.events[0].httpStatus = 600;
            },
            Code::duration },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sample for every row, so that no change carries over into the next one.
        DiagnosticReportEnvelope envelope = sampleEnvelope();
        c.change(envelope);
        EXPECT_EQ(validationFailure(envelope, c.now), c.expected);
    }
}

TEST(DiagnosticEnvelopeValidatorTest, SizeLimitIsMeasuredOnTheCompactEncodingFirstAndReturnsThoseBytes)
{
    const DiagnosticReportEnvelope exact = envelopeOfEncodedSize(65536);
    // Guards the padding helper itself: if the sizes were off by one, the two expectations below
    // would no longer sit on the limit.
    ASSERT_EQ(DiagnosticJSONCodec::encode(exact).size(), 65536);
    // Exactly at the limit the size passes, and the (long) version fails afterwards.
    EXPECT_EQ(validationFailure(exact), Code::appVersion);
    // One byte more fails on the size before the versions are looked at.
    EXPECT_EQ(validationFailure(envelopeOfEncodedSize(65537)), Code::encodedTooLarge);

    const DiagnosticReportEnvelope valid = sampleEnvelope();
    // The validator hands back the encoding it measured, so a caller can use those exact bytes
    // without encoding again.
    EXPECT_EQ(DiagnosticEnvelopeValidator::validate(valid, sampleNow()), DiagnosticJSONCodec::encode(valid));
}

TEST(DiagnosticEnvelopeValidatorTest, DottedVersionsAndBuildNumbers)
{
    // Two to four groups of digits are accepted, with leading zeros allowed and no empty group.
    // The Arabic-Indic digit U+0662 must fail, although a Unicode-aware test such as
    // QChar::isDigit would take it. The last two rows bracket the length limit: "1." with 62 zeros
    // is 64 characters and passes, with 63 it is 65 and fails.
    const std::pair<QString, bool> versions[] = {
        { QStringLiteral("1.2"), true },
        { QStringLiteral("1.2.3"), true },
        { QStringLiteral("01.002.0003.4"), true },
        { QStringLiteral("1"), false },
        { QStringLiteral("1.2.3.4.5"), false },
        { QStringLiteral("1..2"), false },
        { QStringLiteral(".1.2"), false },
        { QStringLiteral("1.2."), false },
        { QStringLiteral("1.2a"), false },
        { QStringLiteral("1. 2"), false },
        { QStringLiteral("1.-2"), false },
        { QString::fromUtf8("1.\u0662"), false },
        { QString(), false },
        { QStringLiteral("1.") + QString(62, u'0'), true },
        { QStringLiteral("1.") + QString(63, u'0'), false },
    };
    for (const auto& [text, valid] : versions) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DiagnosticEnvelopeValidator::isNumericDottedVersion(text), valid);
    }

    // The limit of 18 digits is the argument given below, so 18 nines pass and 19 fail. Signs,
    // spaces and dots are refused, as is empty text. A number of 18 digits still fits a signed
    // 64-bit integer, whereas 19 nines would not.
    const std::pair<QString, bool> builds[] = {
        { QStringLiteral("7"), true },
        { QString(18, u'9'), true },
        { QString(), false },
        { QString(19, u'9'), false },
        { QStringLiteral("12a"), false },
        { QStringLiteral("+12"), false },
        { QStringLiteral("1.2"), false },
        { QStringLiteral(" 12"), false },
    };
    for (const auto& [text, valid] : builds) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DiagnosticEnvelopeValidator::isASCIIInteger(text, 18), valid);
    }
}

} // namespace
} // namespace vantro
