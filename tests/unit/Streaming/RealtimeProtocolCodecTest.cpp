/*
 * Pins down the wire format between the client and the realtime service by running
 * RealtimeProtocolCodec in both directions. The encoding half compares client messages byte for
 * byte with golden JSON and checks that a start message without the right prompt is refused. The
 * decoding half feeds raw server bytes to decodeServer and expects either one exact typed value or
 * a RealtimeProtocolError. Tables of named cases drive the broad checks, while single tests cover
 * the size limit, the text length limit and the failure codes. The tests share no mutable state,
 * so they can run in any order.
 */
#include "Streaming/RealtimeProtocolCodec.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/RealtimeProtocolError.h"
#include "Support/JsonEncodingError.h"
#include "Support/Unicode.h"
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace vantro {
namespace {

using Server = RealtimeServerControl;

// The content holds a slash, a newline, quotes and Chinese text, so one golden message covers how
// each of them is written. The content takes 40 UTF-8 bytes, not 27: encode copies the digest and
// byte count it is given and does not work them out again.
TextOptimizationPrompt prompt()
{
    return { QStringLiteral("2025-06/v5"), QStringLiteral("9f86d081884c7d65"), 27,
        QStringLiteral("整理口述文本/保留原意\n\"引号\"") };
}

// --- encoding ----------------------------------------------------------------------------

struct EncodeCase {
    // Also serves as the GoogleTest parameter name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char* name;
    RealtimeClientControl control;
    // The complete message. Key order, escapes and the absence of spaces all count.
    QByteArray expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// EncodeCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const EncodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class RealtimeProtocolEncodeTest : public ::testing::TestWithParam<EncodeCase> { };

// Compares bytes rather than parsed JSON, so a change in key order or escaping fails even when the
// meaning stays the same.
TEST_P(RealtimeProtocolEncodeTest, WritesTheGoldenBytes)
{
    EXPECT_EQ(RealtimeProtocolCodec::encode(GetParam().control), GetParam().expected);
}

// Keys come out in alphabetical order at each level, so "type" is last although it names the
// message. In the smart case the slash is written as \/ and the newline and quotes are escaped,
// while the Chinese characters stay raw UTF-8, spelled here as hex bytes. The verbatim and
// dictation cases leave out "textOptimization" entirely instead of sending null.
INSTANTIATE_TEST_SUITE_P(Messages, RealtimeProtocolEncodeTest,
    ::testing::Values(
        EncodeCase { "SmartWithPrompt", RealtimeClientControl::start(RealtimeSessionMode::smart, prompt()),
            QByteArray(
                R"({"audio":{"channels":1,"encoding":"pcm_s16le","sampleRate":16000},"mode":"smart",)"
                R"("protocol":"halvorane.realtime-dictation.v1","textOptimization":{"prompt":{"content":)"
                "\"\xE6\x95\xB4\xE7\x90\x86\xE5\x8F\xA3\xE8\xBF\xB0\xE6\x96\x87\xE6\x9C\xAC\\/"
                "\xE4\xBF\x9D\xE7\x95\x99\xE5\x8E\x9F\xE6\x84\x8F\\n\\\"\xE5\xBC\x95\xE5\x8F\xB7\\\"\","
                R"("sha256":"9f86d081884c7d65","utf8Bytes":27,"version":"2025-06\/v5"}},"type":"session.start"})") },
        EncodeCase { "Verbatim", RealtimeClientControl::start(RealtimeSessionMode::verbatim, std::nullopt),
            R"({"audio":{"channels":1,"encoding":"pcm_s16le","sampleRate":16000},"mode":"verbatim",)"
            R"("protocol":"halvorane.realtime-dictation.v1","type":"session.start"})" },
        EncodeCase { "Dictation", RealtimeClientControl::start(RealtimeSessionMode::dictation, std::nullopt),
            R"({"audio":{"channels":1,"encoding":"pcm_s16le","sampleRate":16000},"mode":"dictation",)"
            R"("protocol":"halvorane.realtime-dictation.v1","type":"session.start"})" },
        EncodeCase { "Finish", RealtimeClientControl::finish(), R"({"type":"session.finish"})" },
        EncodeCase { "Cancel", RealtimeClientControl::cancel(), R"({"type":"session.cancel"})" }),
    [](const auto& info) { return std::string(info.param.name); });

// Both directions of the rule are covered: smart without a prompt, and the two other modes with
// one.
TEST(RealtimeProtocolCodecTest, RefusesAStartWhosePromptDoesNotMatchItsMode)
{
    // Building such a control succeeds; the check happens in encode. That is why these values can
    // be made outside the try block.
    const RealtimeClientControl mismatches[] = {
        RealtimeClientControl::start(RealtimeSessionMode::smart, std::nullopt),
        RealtimeClientControl::start(RealtimeSessionMode::verbatim, prompt()),
        RealtimeClientControl::start(RealtimeSessionMode::dictation, prompt()),
    };
    for (const auto& control : mismatches) {
        try {
            const QByteArray bytes = RealtimeProtocolCodec::encode(control);
            // Without this line a call that returned normally would let the test pass. An
            // exception of another type leaves the loop and fails the test as well.
            ADD_FAILURE() << "encoded " << bytes.size() << " bytes";
        } catch (const JsonEncodingError& error) {
            // The same message is expected for a missing prompt and for a surplus one.
            EXPECT_STREQ(error.what(), "Smart mode requires exactly one Desktop prompt");
        }
    }
}

// Prompts reach the encoder only from the prompt loader, and the loader never hands over
// text the JSON writer refuses: the shipped prompt encodes, and a manifest whose content
// carries U+0000 or a lone surrogate, escaped or raw, does not load even when its digest,
// byte count and character count all match that content.
TEST(RealtimeProtocolCodecTest, EveryPromptTheLoaderGivesEncodes)
{
    using Prompt = BuiltInTextOptimizationPrompt;
    // The first call gives the loader, the second runs it.
    const TextOptimizationPrompt shipped = Prompt::resourceLoader()();
    // No exception is expected here. A JsonEncodingError would escape and fail the test.
    const QByteArray bytes
        = RealtimeProtocolCodec::encode(RealtimeClientControl::start(RealtimeSessionMode::smart, shipped));
    // Checks that the version of the shipped prompt reaches the message, so a new prompt version
    // needs a change here too.
    EXPECT_TRUE(bytes.contains(R"("version":"vantro-smart-organize-multilingual-v5")"));

    // The shipped content with `inserted` at the start of its second line, written into the
    // manifest as `written`, with reference values that match the content.
    const auto load = [&](const QString& inserted, const QByteArray& written) {
        // When there is no newline, indexOf gives -1 and the position becomes 0, the start of the
        // text.
        const qsizetype secondLine = shipped.content.indexOf(QLatin1Char('\n')) + 1;
        // insert changes the string it is called on, so it works on a copy and `shipped` stays
        // intact for the next call.
        const QString content = QString(shipped.content).insert(secondLine, inserted);
        // The digest covers the content with the real inserted character, not with the marker, so
        // a refusal cannot be blamed on a digest of the wrong text.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256).toHex());
        // Stands in for the inserted character while QJsonDocument writes the manifest. The writer
        // would choose its own form for a special character; the marker has nothing to escape, so
        // it comes through unchanged and can be found again.
        const QString marker = QStringLiteral("@@inserted@@");
        QByteArray manifest = QJsonDocument(
            QJsonObject {
                { QStringLiteral("version"), shipped.version },
                { QStringLiteral("sha256"), digest },
                { QStringLiteral("utf8Bytes"), Unicode::utf8Length(content) },
                { QStringLiteral("content"), QString(shipped.content).insert(secondLine, marker) },
            })
                                  .toJson(QJsonDocument::Compact);
        // Swaps the marker for the exact bytes of the case. This is how a raw NUL byte or a chosen
        // escape gets into the manifest.
        manifest.replace(marker.toUtf8(), written);
        // The reference values describe the same content as the manifest fields, which leaves the
        // inserted character itself as the thing under test.
        return Prompt::load(manifest,
            Prompt::ReferenceValues {
                digest, Unicode::utf8Length(content), Unicode::graphemeCount(content) });
    };
    // The control case: a harmless "x" goes through the same steps and must load. If the helper
    // built a broken manifest, this would fail, and the refusals below would prove nothing.
    const TextOptimizationPrompt plain = load(QStringLiteral("x"), "x");
    EXPECT_NO_THROW(
        RealtimeProtocolCodec::encode(RealtimeClientControl::start(RealtimeSessionMode::smart, plain)));

    // U+0000 appears both as an escape and as a raw byte, since a reader can meet them at
    // different stages. The last row shows that another control character, U+001B, is refused too.
    const struct {
        const char* label;
        QString inserted;
        // The raw NUL row needs QByteArray(1, '\0'), because a "\0" literal converted from const
        // char* would end at its first byte and give an empty array.
        QByteArray written;
    } refused[] = {
        { "escaped U+0000", QString(QChar(u'\0')), "\\u0000" },
        { "raw NUL byte", QString(QChar(u'\0')), QByteArray(1, '\0') },
        { "escaped lone surrogate", QString(QChar(0xD800)), "\\ud800" },
        { "escaped U+001B", QString(QChar(0x1B)), "\\u001b" },
    };
    for (const auto& c : refused) {
        // Adds the label to any failure in this pass; the expectation alone would not tell which
        // row failed.
        SCOPED_TRACE(c.label);
        // Any exception type counts, so this test does not fix which error the loader throws.
        EXPECT_ANY_THROW(load(c.inserted, c.written));
    }
}

// --- decoding: accepted ------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    // Raw bytes as they would arrive, so a case can also hold spacing and escapes that the encoder
    // would never write.
    QByteArray message;
    // Compared as a whole, so both the kind of message and its fields must match.
    Server expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class RealtimeProtocolDecodeTest : public ::testing::TestWithParam<DecodeCase> { };

// A thrown RealtimeProtocolError would escape the comparison and fail the case.
TEST_P(RealtimeProtocolDecodeTest, DecodesTheMessage)
{
    EXPECT_EQ(RealtimeProtocolCodec::decodeServer(GetParam().message), GetParam().expected);
}

// Expected by both the lower-case and the upper-case case, which shows that the case of the hex
// digits does not change the decoded id.
const QUuid requestId = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

// The accepted edges: the nil UUID, keys in another order, whitespace around the JSON, spaces kept
// around the text, and tab, newline, carriage return and U+00A0 inside it. A final without
// "resultMode" gives Final, not FinalResult. A fallback without a reason decodes like
// "text_optimization_failed". The literal with \xA0 is split before "e", because a hex escape
// takes in all hex digits that follow and would otherwise read \xA0e.
INSTANTIATE_TEST_SUITE_P(Accepted, RealtimeProtocolDecodeTest,
    ::testing::Values(DecodeCase { "StartedLowerCase",
                          R"({"type":"session.started","requestId":"0f8fad5b-d9cb-469f-a165-70867728950e"})",
                          { Server::Started { requestId } } },
        DecodeCase { "StartedUpperCase",
            R"({"requestId":"0F8FAD5B-D9CB-469F-A165-70867728950E","type":"session.started"})",
            { Server::Started { requestId } } },
        DecodeCase { "StartedNilUuid",
            R"({"type":"session.started","requestId":"00000000-0000-0000-0000-000000000000"})",
            { Server::Started { QUuid() } } },
        DecodeCase { "PartialKeepsSurroundingSpaces", R"({"type":"transcript.partial","text":" word "})",
            { Server::Partial { QStringLiteral(" word ") } } },
        DecodeCase { "PartialWithAllowedControls",
            "{\"type\":\"transcript.partial\",\"text\":\"a\\tb\\nc\\rd\xC2\xA0"
            "e\"}",
            { Server::Partial { QStringLiteral("a\tb\nc\rd\u00A0e") } } },
        DecodeCase { "PartialChinese",
            "{\"type\":\"transcript.partial\",\"text\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}",
            { Server::Partial { QStringLiteral("你好") } } },
        DecodeCase { "FinalWithoutMode", R"({"type":"transcript.final","text":"done"})",
            { Server::Final { QStringLiteral("done") } } },
        DecodeCase { "FinalSmart", R"({"type":"transcript.final","text":"done","resultMode":"smart"})",
            { Server::FinalResult { QStringLiteral("done"), RealtimeFinalResultMode::smart } } },
        DecodeCase { "FinalVerbatim", R"({"type":"transcript.final","text":"done","resultMode":"verbatim"})",
            { Server::FinalResult { QStringLiteral("done"), RealtimeFinalResultMode::verbatim } } },
        DecodeCase { "FallbackWithoutReason",
            R"({"type":"transcript.final","text":"x","resultMode":"verbatim_fallback"})",
            { Server::FinalFallback {
                QStringLiteral("x"), RealtimeFallbackReason::textOptimizationFailed } } },
        DecodeCase { "FallbackTimeout",
            R"({"type":"transcript.final","text":"x","resultMode":"verbatim_fallback","fallbackReason":"text_optimization_timeout"})",
            { Server::FinalFallback {
                QStringLiteral("x"), RealtimeFallbackReason::textOptimizationTimeout } } },
        DecodeCase { "FallbackProviderFailed",
            R"({"type":"transcript.final","text":"x","resultMode":"verbatim_fallback","fallbackReason":"text_optimization_provider_failed"})",
            { Server::FinalFallback {
                QStringLiteral("x"), RealtimeFallbackReason::textOptimizationProviderFailed } } },
        DecodeCase { "FallbackEmptyResult",
            R"({"type":"transcript.final","text":"x","resultMode":"verbatim_fallback","fallbackReason":"text_optimization_empty_result"})",
            { Server::FinalFallback {
                QStringLiteral("x"), RealtimeFallbackReason::textOptimizationEmptyResult } } },
        DecodeCase { "FallbackFidelityRejected",
            R"({"type":"transcript.final","text":"x","resultMode":"verbatim_fallback","fallbackReason":"text_optimization_fidelity_rejected"})",
            { Server::FinalFallback {
                QStringLiteral("x"), RealtimeFallbackReason::textOptimizationFidelityRejected } } },
        DecodeCase { "FallbackFailed",
            R"({"type":"transcript.final","text":"x","resultMode":"verbatim_fallback","fallbackReason":"text_optimization_failed"})",
            { Server::FinalFallback {
                QStringLiteral("x"), RealtimeFallbackReason::textOptimizationFailed } } },
        DecodeCase { "Organizing", R"({"type":"transcript.organizing"})", { Server::Organizing {} } },
        DecodeCase { "Ended", " {\"type\" : \"session.ended\"}\n", { Server::Ended {} } },
        DecodeCase { "Failed", R"({"code":"BILLING_QUOTA_EXHAUSTED","type":"session.failed"})",
            { Server::Failed { RealtimeFailureCode::billingQuotaExhausted } } }),
    [](const auto& info) { return std::string(info.param.name); });

// --- decoding: refused -------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    // May hold NUL bytes. Such rows use QByteArrayLiteral, which takes its length from the array;
    // a conversion from const char* would stop at the first NUL and test a shorter message.
    QByteArray message;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RealtimeProtocolRefuseTest : public ::testing::TestWithParam<RefusedCase> { };

// The type matters: another exception, such as one from parsing, fails the case, so callers can
// rely on a single error type for the bad messages listed here.
TEST_P(RealtimeProtocolRefuseTest, RefusesTheMessage)
{
    EXPECT_THROW(RealtimeProtocolCodec::decodeServer(GetParam().message), RealtimeProtocolError);
}

// Most rows differ from an accepted message in one detail, so the refusal points to one rule. An
// extra key is refused even when its value is null, and a known key with null does not count as
// absent. The text rows mark the edge of the control range: U+007F, U+0085 and U+009F are refused,
// while U+00A0 is accepted in the table above. The literal with \x85 is split so that the
// following "b" is not read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Refused, RealtimeProtocolRefuseTest,
    ::testing::Values(
        // Not one JSON object with a string type.
        RefusedCase { "Empty", "" }, RefusedCase { "NotJson", R"({"type":"session.ended")" },
        RefusedCase { "TwoValues", R"({"type":"session.ended"} {"type":"session.ended"})" },
        // A NUL byte does not end the message: whatever follows it is still part of it.
        RefusedCase { "TrailingNul", QByteArrayLiteral("{\"type\":\"session.ended\"}\0") },
        RefusedCase { "NulThenJunk", QByteArrayLiteral("{\"type\":\"session.ended\"}\0garbage") },
        RefusedCase { "NulThenAnotherMessage",
            QByteArrayLiteral("{\"type\":\"session.ended\"}\0{\"type\":\"session.ended\"}") },
        RefusedCase { "NulBeforeTheMessage", QByteArrayLiteral("\0{\"type\":\"session.ended\"}") },
        RefusedCase {
            "RawNulInTheText", QByteArrayLiteral("{\"type\":\"transcript.partial\",\"text\":\"a\0b\"}") },
        RefusedCase { "InvalidUtf8", "{\"type\":\"transcript.partial\",\"text\":\"a\xFF\"}" },
        RefusedCase { "Null", "null" }, RefusedCase { "Array", R"([{"type":"session.ended"}])" },
        RefusedCase { "String", R"("session.ended")" }, RefusedCase { "NoType", R"({})" },
        RefusedCase { "TypeKeyInOtherCase", R"({"Type":"session.ended"})" },
        RefusedCase { "TypeNull", R"({"type":null})" }, RefusedCase { "TypeNumber", R"({"type":1})" },
        RefusedCase { "UnknownType", R"({"type":"session.paused"})" },
        RefusedCase { "TypeInOtherCase", R"({"type":"SESSION.ENDED"})" },
        // Exact key sets.
        RefusedCase { "EndedWithExtraKey", R"({"type":"session.ended","reason":"done"})" },
        RefusedCase { "EndedWithExtraNull", R"({"type":"session.ended","reason":null})" },
        RefusedCase { "OrganizingWithText", R"({"type":"transcript.organizing","text":"a"})" },
        RefusedCase { "PartialWithoutText", R"({"type":"transcript.partial"})" },
        RefusedCase { "PartialWithExtraKey", R"({"type":"transcript.partial","text":"a","final":false})" },
        RefusedCase { "FinalWithoutText", R"({"type":"transcript.final","resultMode":"smart"})" },
        RefusedCase { "StartedWithoutRequestId", R"({"type":"session.started"})" },
        RefusedCase { "StartedWithExtraKey",
            R"({"type":"session.started","requestId":"0f8fad5b-d9cb-469f-a165-70867728950e","x":1})" },
        RefusedCase { "FailedWithoutCode", R"({"type":"session.failed"})" },
        RefusedCase {
            "FailedWithMessage", R"({"type":"session.failed","code":"AUTH_REQUIRED","message":"x"})" },
        // Text values.
        RefusedCase { "TextNull", R"({"type":"transcript.partial","text":null})" },
        RefusedCase { "TextNumber", R"({"type":"transcript.partial","text":1})" },
        RefusedCase { "PartialBlank", R"({"type":"transcript.partial","text":" \n \t "})" },
        RefusedCase { "FinalBlank", R"({"type":"transcript.final","text":"\u3000\u2028"})" },
        RefusedCase { "TextEmpty", R"({"type":"transcript.final","text":""})" },
        RefusedCase { "TextWithNul", R"({"type":"transcript.partial","text":"a\u0000b"})" },
        RefusedCase { "TextWithEscape", R"({"type":"transcript.partial","text":"a\u001bb"})" },
        RefusedCase { "TextWithDelete", R"({"type":"transcript.partial","text":"a\u007fb"})" },
        RefusedCase { "TextWithNextLine", R"({"type":"transcript.partial","text":"a\u0085b"})" },
        RefusedCase { "TextWithRawNextLine",
            "{\"type\":\"transcript.partial\",\"text\":\"a\xC2\x85"
            "b\"}" },
        RefusedCase { "TextWithC1End", R"({"type":"transcript.partial","text":"a\u009fb"})" },
        RefusedCase { "TextWithLoneSurrogate", R"({"type":"transcript.partial","text":"a\ud800b"})" },
        // Result modes and fallback reasons.
        RefusedCase { "ResultModeUnknown", R"({"type":"transcript.final","text":"a","resultMode":"fancy"})" },
        RefusedCase {
            "ResultModeInOtherCase", R"({"type":"transcript.final","text":"a","resultMode":"Smart"})" },
        RefusedCase { "ResultModeNull", R"({"type":"transcript.final","text":"a","resultMode":null})" },
        RefusedCase { "ResultModeNumber", R"({"type":"transcript.final","text":"a","resultMode":1})" },
        RefusedCase { "SmartWithFallbackReason",
            R"({"type":"transcript.final","text":"a","resultMode":"smart","fallbackReason":"text_optimization_timeout"})" },
        RefusedCase { "VerbatimWithFallbackReason",
            R"({"type":"transcript.final","text":"a","resultMode":"verbatim","fallbackReason":"text_optimization_failed"})" },
        RefusedCase { "FallbackReasonWithoutResultMode",
            R"({"type":"transcript.final","text":"a","fallbackReason":"text_optimization_timeout"})" },
        RefusedCase { "FallbackReasonUnknown",
            R"({"type":"transcript.final","text":"a","resultMode":"verbatim_fallback","fallbackReason":"too_slow"})" },
        RefusedCase { "FallbackReasonNull",
            R"({"type":"transcript.final","text":"a","resultMode":"verbatim_fallback","fallbackReason":null})" },
        RefusedCase { "FallbackWithExtraKey",
            R"({"type":"transcript.final","text":"a","resultMode":"verbatim_fallback","detail":"x"})" },
        // Request ids.
        RefusedCase { "RequestIdWithoutHyphens",
            R"({"type":"session.started","requestId":"0f8fad5bd9cb469fa16570867728950e"})" },
        RefusedCase { "RequestIdWithBraces",
            R"({"type":"session.started","requestId":"{0f8fad5b-d9cb-469f-a165-70867728950e}"})" },
        RefusedCase { "RequestIdWithSpaces",
            R"({"type":"session.started","requestId":" 0f8fad5b-d9cb-469f-a165-70867728950e "})" },
        RefusedCase { "RequestIdNotHex",
            R"({"type":"session.started","requestId":"0f8fad5b-d9cb-469f-a165-70867728950g"})" },
        RefusedCase { "RequestIdHyphenMisplaced",
            R"({"type":"session.started","requestId":"0f8fad5bd-9cb-469f-a165-70867728950e"})" },
        RefusedCase { "RequestIdNumber", R"({"type":"session.started","requestId":42})" },
        RefusedCase { "RequestIdNull", R"({"type":"session.started","requestId":null})" },
        // Failure codes.
        RefusedCase { "CodeInOtherCase", R"({"type":"session.failed","code":"auth_required"})" },
        RefusedCase { "CodeUnknown", R"({"type":"session.failed","code":"QUOTA_EXCEEDED"})" },
        RefusedCase { "CodeNull", R"({"type":"session.failed","code":null})" },
        // Numbers in a key no message has: refused, whatever the number (some once crashed the
        // reader or read as another value).
        RefusedCase { "TinyNumberWithManyDigits",
            R"({"type":"transcript.partial","text":"a","n":1.0000000000000000001e-330})" },
        RefusedCase { "NumberWithALongFraction",
            R"({"type":"transcript.partial","text":"a","n":0.)" + QByteArray(400, '0') + "1}" },
        RefusedCase { "ZeroWithAnExponent", R"({"type":"transcript.partial","text":"a","n":0e-23})" },
        RefusedCase {
            "NumberBeyondTheDoubleRange", R"({"type":"transcript.partial","text":"a","n":1e400})" }),
    [](const auto& info) { return std::string(info.param.name); });

// Uses padding that is valid JSON, so the two halves of the test differ in length and nothing
// else.
TEST(RealtimeProtocolCodecTest, ChecksTheSizeBeforeParsing)
{
    // These are 24 bytes, so the next line adds 65,512 spaces to reach the limit.
    QByteArray message = R"({"type":"session.ended"})";
    message.append(QByteArray(RealtimeProtocolCodec::maximumServerMessageBytes - message.size(), ' '));
    // Writes the limit out as a number. Changing the constant must therefore fail here and be a
    // deliberate decision.
    ASSERT_EQ(message.size(), 65536);
    // Exactly at the limit is still accepted.
    EXPECT_EQ(RealtimeProtocolCodec::decodeServer(message), Server { Server::Ended {} });
    // One more space makes 65,537 bytes. The JSON is still well formed, so only the size can cause
    // the refusal.
    message.append(' ');
    EXPECT_THROW(RealtimeProtocolCodec::decodeServer(message), RealtimeProtocolError);
}

TEST(RealtimeProtocolCodecTest, CountsTranscriptLengthInUnicodeScalars)
{
    // Inserts the text without escaping it, which works because the cases below hold no quotes,
    // backslashes or control characters.
    const auto partial = [](const QString& text) {
        return QByteArray(R"({"type":"transcript.partial","text":")") + text.toUtf8() + "\"}";
    };
    struct Case {
        QString text;
        bool accepted;
    };
    const QString astral = QStringLiteral("\U0001F600"); // two UTF-16 units, four UTF-8 bytes, one scalar
    // The limit is 20,000 scalars. The wrapper adds 39 bytes, so 20,001 Chinese characters give
    // 60,042 bytes, still under the 65,536-byte message limit; that row is refused for its length
    // in scalars and not for its size. In the fifth row 19,999 letters plus the emoji are 20,001
    // UTF-16 units but 20,000 scalars, so it passes.
    const Case cases[] = {
        { QString(20000, u'a'), true },
        { QString(20001, u'a'), false },
        { QString(20000, u'中'), true }, // 60,000 bytes: bytes do not count
        { QString(20001, u'中'), false },
        { QString(19999, u'a') + astral, true }, // counted once, not as two UTF-16 units
        { QString(20000, u'a') + astral, false },
    };
    for (const Case& c : cases) {
        const QByteArray message = partial(c.text);
        // An accepted text must also come back unchanged; a shortened one would fail the
        // comparison.
        if (c.accepted)
            EXPECT_EQ(RealtimeProtocolCodec::decodeServer(message), Server { Server::Partial { c.text } });
        else
            EXPECT_THROW(RealtimeProtocolCodec::decodeServer(message), RealtimeProtocolError);
    }
}

// Follows each code through four steps: its wire name, the lookup back from that name, the decoded
// message and the error it becomes.
TEST(RealtimeProtocolCodecTest, DecodesEveryFailureCodeAndMapsItToItsError)
{
    using Code = RealtimeDictationError::Code;
    // Rows are matched to allRealtimeFailureCodes by position, so they must keep the order of that
    // list. Names can differ between the two sides: PROTOCOL_ERROR becomes protocolViolation and
    // UPSTREAM_UNAVAILABLE becomes serviceUnavailable.
    const std::pair<const char*, Code> table[] = {
        { "AUTH_REQUIRED", Code::authRequired },
        { "SESSION_REPLACED", Code::sessionReplaced },
        { "SESSION_EXPIRED", Code::sessionExpired },
        { "ACCOUNT_DISABLED", Code::accountDisabled },
        { "TOO_MANY_REQUESTS", Code::tooManyRequests },
        { "BILLING_QUOTA_EXHAUSTED", Code::billingQuotaExhausted },
        { "PROTOCOL_ERROR", Code::protocolViolation },
        { "AUDIO_LIMIT_EXCEEDED", Code::audioLimitExceeded },
        { "UPSTREAM_UNAVAILABLE", Code::serviceUnavailable },
        { "FINAL_TIMEOUT", Code::finalTimeout },
    };
    // A fatal check, because the loop indexes both lists with the same number. It also makes a
    // newly added code fail until it has a row here.
    ASSERT_EQ(std::size(table), allRealtimeFailureCodes.size());
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto [raw, error] = table[i];
        const RealtimeFailureCode code = allRealtimeFailureCodes[i];
        EXPECT_EQ(rawValue(code), QLatin1String(raw));
        EXPECT_EQ(realtimeFailureCodeFromRawValue(QString::fromLatin1(raw)), code);
        // The lookup is case-sensitive and answers an unknown name with nullopt rather than an
        // exception; it is decodeServer that turns an unknown code into an error.
        EXPECT_EQ(realtimeFailureCodeFromRawValue(QString::fromLatin1(raw).toLower()), std::nullopt);
        const QByteArray message = QByteArray(R"({"type":"session.failed","code":")") + raw + "\"}";
        EXPECT_EQ(RealtimeProtocolCodec::decodeServer(message), Server { Server::Failed { code } }) << raw;
        // Checks the last step, from the wire code to the error that the rest of the app sees.
        EXPECT_EQ(RealtimeDictationError::fromServerFailure(code).code(), error) << raw;
    }
}

} // namespace
} // namespace vantro
