/*
 * Pins down the JSON form of diagnostic reports, incidents and events, byte for byte on the way
 * out and strictly on the way in. One golden report serves as the expected encoding and as the
 * base that the shape tests alter by text replacement. The shape check and the decoder are tested
 * as two separate steps: the first reports extra keys and wrong structure, the second refuses bad
 * values. Some reports pass the first step and fail the second, so a caller needs both.
 */
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Support/JsonDecodingError.h"
#include "Support/JsonEncodingError.h"

#include "DiagnosticTestValues.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::sampleEnvelope;
using test::stamp;

// The layout is part of the expectation: keys sorted at each level, no whitespace, identifiers in
// upper case without braces, times in UTC with three digits of milliseconds. The event has no
// task, duration or status, and those keys are absent instead of null.
const QByteArray sampleGolden
    = "{\"app\":{\"architecture\":\"x86_64\",\"build\":\"42\",\"locale\":\"zh-Hans\","
      "\"version\":\"1.2.0\"},\"consent\":{\"confirmedAt\":\"2026-03-01T10:05:00.000Z\","
      "\"promptVersion\":1},\"events\":[{\"category\":\"insertion\","
      "\"code\":\"PASTE_EVENT_FAILED\",\"occurredAt\":\"2026-03-01T09:59:59.500Z\","
      "\"stage\":\"event_delivery\"}],\"incident\":{\"category\":\"dictation\","
      "\"code\":\"PROTOCOL_VIOLATION\",\"stage\":\"stream_start\","
      "\"taskId\":\"ABCDEF01-2345-4678-9ABC-DEF012345678\"},"
      "\"installationId\":\"0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D\","
      "\"occurredAt\":\"2026-03-01T10:00:00.000Z\","
      "\"reportId\":\"6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B\",\"schemaVersion\":1,"
      "\"service\":{\"mode\":\"vantro_cloud\"},\"system\":{\"accessibility\":\"denied\","
      "\"macOSVersion\":\"6.1.0\",\"microphone\":\"authorized\"}}";

TEST(DiagnosticJSONCodecTest, EnvelopeEncodesToGoldenBytesAndDecodesBack)
{
    const DiagnosticReportEnvelope envelope = sampleEnvelope();
    const QByteArray encoded = DiagnosticJSONCodec::encode(envelope);
    EXPECT_EQ(encoded, sampleGolden);
    // A second encoding of the same value must give the same bytes, which would catch a key order
    // that changes between calls.
    EXPECT_EQ(DiagnosticJSONCodec::encode(envelope), encoded);
    EXPECT_EQ(DiagnosticJSONCodec::decodeEnvelope(encoded, 65536), envelope);
}

TEST(DiagnosticJSONCodecTest, IncidentsAndEventsOmitEmptyOptionalsAndSortTheirKeys)
{
    // The empty task identifier must drop its key: the expected text has three keys and no null.
    const DiagnosticIncident bare { DiagnosticCategory::application, std::nullopt, DiagnosticStage::lifecycle,
        DiagnosticCode::abnormalExit };
    EXPECT_EQ(DiagnosticJSONCodec::encode(DiagnosticJSONCodec::toJson(bare)),
        QByteArray(R"({"category":"application","code":"ABNORMAL_EXIT","stage":"lifecycle"})"));

    DiagnosticEvent full
        = test::sampleEvent(stamp("2026-03-01T09:00:00.007Z"), DiagnosticCode::internalError, 12, 503);
    // The identifier is given in lower case and expected in upper case. QUuid holds the value and
    // not its spelling, so the case comes from the encoder.
    full.taskId = QUuid::fromString(QStringLiteral("{abcdef01-2345-4678-9abc-def012345678}"));
    EXPECT_EQ(
        DiagnosticJSONCodec::encode(QList<DiagnosticEvent> { full, test::sampleEvent(full.occurredAt) }),
        QByteArray(
            R"([{"category":"insertion","code":"INTERNAL_ERROR","durationMs":12,"httpStatus":503,)"
            R"("occurredAt":"2026-03-01T09:00:00.007Z","stage":"event_delivery",)"
            R"("taskId":"ABCDEF01-2345-4678-9ABC-DEF012345678"},)"
            R"({"category":"insertion","code":"PASTE_EVENT_FAILED","occurredAt":"2026-03-01T09:00:00.007Z",)"
            R"("stage":"event_delivery"}])"));
}

TEST(DiagnosticJSONCodecTest, SlashesAreNotEscaped)
{
    // JSON allows a slash to be written with or without a backslash and both read the same, so a
    // round trip would not notice a change here. The test therefore looks at the raw bytes.
    DiagnosticReportEnvelope envelope = sampleEnvelope();
    envelope.app.version = QStringLiteral("1/2");
    EXPECT_TRUE(DiagnosticJSONCodec::encode(envelope).contains(R"("version":"1/2")"));
}

TEST(DiagnosticJSONCodecTest, NonCanonicalTimestampCannotBeEncoded)
{
    DiagnosticReportEnvelope envelope = sampleEnvelope();
    // An invalid QDateTime still yields a timestamp object here, and the refusal comes later, from
    // encode. This line stands outside the try block, so an exception from the conversion itself
    // would not count as the expected one.
    envelope.occurredAt = DiagnosticTimestamp::fromDate(QDateTime());
    try {
        DiagnosticJSONCodec::encode(envelope);
        FAIL() << "encoded";
    } catch (const JsonEncodingError& error) {
        EXPECT_EQ(error.code(), JsonEncodingError::Code::invalidDate);
    }
}

TEST(DiagnosticJSONCodecTest, DecodingIsStrictAboutValuesAndLenientAboutNullOptionalsAndIdentifierCase)
{
    // Wraps one object in an array, because events are decoded as a list, and takes the first
    // element back out.
    const auto decodeEvent = [](const QByteArray& json) {
        return DiagnosticJSONCodec::decodeEvents("[" + json + "]", 1 << 20).value(0);
    };
    // Neither the braces nor the stage are included, so each case adds its own ending and closes
    // the object.
    const QByteArray base
        = R"("category":"insertion","code":"PASTE_EVENT_FAILED","occurredAt":"2026-03-01T09:00:00.000Z")";
    // Null optionals and a lower-case identifier read; -5 ms reads (ranges are the validator's).
    const DiagnosticEvent event = decodeEvent(
        "{" + base + R"(,"stage":"event_delivery","taskId":null,"durationMs":-5,"httpStatus":null})");
    EXPECT_EQ(event.taskId, std::nullopt);
    EXPECT_EQ(event.durationMs, -5);
    EXPECT_EQ(decodeEvent("{" + base
                  + R"(,"stage":"event_delivery","taskId":"abcdef01-2345-4678-9abc-def012345678"})")
                  .taskId,
        QUuid::fromString(QStringLiteral("abcdef01-2345-4678-9abc-def012345678")));

    // Each entry has one fault: a capital letter in the stage, an unknown key, braces around the
    // identifier, a fractional duration, a time without milliseconds. The last is written out in
    // full because its fault lies in a part that base already fixes.
    const QByteArray refused[] = {
        "{" + base + R"(,"stage":"Event_delivery"})",
        "{" + base + R"(,"stage":"event_delivery","extra":1})",
        "{" + base + R"(,"stage":"event_delivery","taskId":"{abcdef01-2345-4678-9abc-def012345678}"})",
        "{" + base + R"(,"stage":"event_delivery","durationMs":1.5})",
        R"({"category":"insertion","code":"PASTE_EVENT_FAILED","occurredAt":"2026-03-01T09:00:00Z","stage":"event_delivery"})",
    };
    for (const QByteArray& json : refused) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_THROW(decodeEvent(json), JsonDecodingError);
    }
}

// Turns the outcome of the shape check into a value that a table can hold: empty for a pass,
// otherwise the code and the property named. A JsonDecodingError is not caught here, so input for
// this helper has to be parseable JSON.
std::optional<std::pair<DiagnosticReportShapeErrorCode, QString>> shapeFailure(const QByteArray& data)
{
    try {
        DiagnosticJSONCodec::validateReportShape(data, 65536);
        return std::nullopt;
    } catch (const DiagnosticReportShapeError& error) {
        return std::pair { error.code(), error.property() };
    }
}

// Changes the first match in a copy of the golden report. A pattern that is not found gives index
// -1 and is reported with its text, so a change to the golden bytes cannot quietly turn a case
// into a test of the unaltered report.
QByteArray withReplacement(const QByteArray& from, const QByteArray& to)
{
    QByteArray data = sampleGolden;
    const qsizetype at = data.indexOf(from);
    EXPECT_GE(at, 0) << from.toStdString();
    return data.replace(at, from.size(), to);
}

TEST(DiagnosticJSONCodecTest, StoredReportShapeCheck)
{
    using C = DiagnosticReportShapeErrorCode;
    using Failure = std::optional<std::pair<C, QString>>;
    const char* sampleEvent = R"({"category":"insertion","code":"PASTE_EVENT_FAILED",)"
                              R"("occurredAt":"2026-03-01T09:59:59.500Z","stage":"event_delivery"})";
    // Joins 21 copies of the golden event, with a comma before each but the first. The copies are
    // put where the single event stood, inside the existing brackets, so the count is the one
    // thing that differs from a valid report.
    const QByteArray twentyOne = [&] {
        QByteArray events;
        for (int i = 0; i < 21; ++i)
            events += QByteArray(i ? "," : "") + sampleEvent;
        return events;
    }();
    struct Case {
        const char* name;
        QByteArray data;
        Failure expected;
    };
    // In the case with extras at two levels, "aa" sorts before "zz" but "zz" is expected, so the
    // level counts before the name. Where events becomes an object, two replacements open and
    // close it, which keeps the text valid JSON and makes the failure one of shape and not of
    // parsing.
    const Case cases[] = {
        { "golden", sampleGolden, std::nullopt },
        { "one extra top-level key", withReplacement("{\"app\"", "{\"zeta\":1,\"app\""),
            std::pair { C::additionalProperty, QStringLiteral("zeta") } },
        { "two extra keys: the smaller", withReplacement("{\"app\"", "{\"zeta\":1,\"beta\":2,\"app\""),
            std::pair { C::additionalProperty, QStringLiteral("beta") } },
        { "extras in incident and top: top first",
            withReplacement("\"schemaVersion\":1", "\"schemaVersion\":1,\"zz\":0")
                .replace("\"category\":\"dictation\"", "\"category\":\"dictation\",\"aa\":0"),
            std::pair { C::additionalProperty, QStringLiteral("zz") } },
        { "extra event key",
            withReplacement("\"stage\":\"event_delivery\"", "\"stage\":\"event_delivery\",\"x\":1"),
            std::pair { C::additionalProperty, QStringLiteral("x") } },
        { "empty events", withReplacement(sampleEvent, ""), std::nullopt },
        { "21 events", withReplacement(sampleEvent, twentyOne), std::pair { C::invalidShape, QString() } },
        { "consent null",
            withReplacement(R"({"confirmedAt":"2026-03-01T10:05:00.000Z","promptVersion":1})", "null"),
            std::pair { C::invalidShape, QString() } },
        { "events not an array",
            withReplacement(R"("events":[)", R"("events":{"a":[)").replace("}],\"incident", "}]},\"incident"),
            std::pair { C::invalidShape, QString() } },
        { "top-level array", "[" + sampleGolden + "]", std::pair { C::invalidShape, QString() } },
        { "task id null passes",
            withReplacement(R"("taskId":"ABCDEF01-2345-4678-9ABC-DEF012345678")", R"("taskId":null)"),
            std::nullopt },
        { "missing confirmedAt passes", withReplacement(R"("confirmedAt":"2026-03-01T10:05:00.000Z",)", ""),
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeFailure(c.data), c.expected);
    }
}

TEST(DiagnosticJSONCodecTest, ShapeCheckLeavesDecodingItsOwnFailures)
{
    // A null task identifier decodes as none; a report without its consent time fails to decode.
    const QByteArray nullTask
        = withReplacement(R"("taskId":"ABCDEF01-2345-4678-9ABC-DEF012345678")", R"("taskId":null)");
    EXPECT_EQ(DiagnosticJSONCodec::decodeEnvelope(nullTask, 65536).incident.taskId, std::nullopt);
    // The table above lets this same input through the shape check, so passing that check does not
    // mean that a report will decode.
    EXPECT_THROW(DiagnosticJSONCodec::decodeEnvelope(
                     withReplacement(R"("confirmedAt":"2026-03-01T10:05:00.000Z",)", ""), 65536),
        JsonDecodingError);
    // Not JSON, or a bare string: the parser's own failure.
    EXPECT_THROW(DiagnosticJSONCodec::validateReportShape("{", 65536), JsonDecodingError);
    // A top-level array gets past the parser and is refused as invalidShape, as the table above
    // shows. A bare string does not get that far.
    EXPECT_THROW(DiagnosticJSONCodec::validateReportShape("\"x\"", 65536), JsonDecodingError);
}

} // namespace
} // namespace vantro
