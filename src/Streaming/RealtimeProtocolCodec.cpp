/*
 * Turns client control messages into JSON and reads server messages back under strict rules.
 * encode() picks the message by its variant case. decodeServer() checks size and UTF-8 first, then
 * parses, and decodeObject() branches on "type"; each branch rejects undeclared keys before it
 * reads the other values. A broken rule and a JSON reader failure both end as the same
 * RealtimeProtocolError.
 */
#include "Streaming/RealtimeProtocolCodec.h"

#include "Streaming/RealtimeProtocolError.h"
#include "Support/JsonEncodingError.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"
#include "Support/Unicode.h"

#include <QJsonObject>

namespace vantro {
namespace {

using Server = RealtimeServerControl;

[[noreturn]] void refuse()
{
    throw RealtimeProtocolError();
}

QJsonObject typeOnly(const char* type)
{
    return QJsonObject { { QStringLiteral("type"), QLatin1String(type) } };
}

QJsonObject startMessage(const RealtimeClientControl::Start& start)
{
    // Both sides are booleans, so the test catches both mismatches: smart without a prompt (true,
    // false) and another mode with a prompt (false, true).
    if ((start.mode == RealtimeSessionMode::smart) != start.prompt.has_value())
        throw JsonEncodingError(JsonEncodingError::Code::promptDoesNotMatchMode);

    QJsonObject message {
        { QStringLiteral("type"), QStringLiteral("session.start") },
        { QStringLiteral("protocol"), QStringLiteral("halvorane.realtime-dictation.v1") },
        { QStringLiteral("audio"),
            QJsonObject {
                { QStringLiteral("encoding"), QStringLiteral("pcm_s16le") },
                { QStringLiteral("sampleRate"), 16000 },
                { QStringLiteral("channels"), 1 },
            } },
        { QStringLiteral("mode"), rawValue(start.mode) },
    };
    // The key is left out entirely when there is no prompt, rather than sent as null.
    if (start.prompt) {
        message.insert(QStringLiteral("textOptimization"),
            QJsonObject { { QStringLiteral("prompt"),
                QJsonObject {
                    { QStringLiteral("version"), start.prompt->version },
                    { QStringLiteral("sha256"), start.prompt->sha256 },
                    { QStringLiteral("utf8Bytes"), start.prompt->utf8Bytes },
                    { QStringLiteral("content"), start.prompt->content },
                } } });
    }
    return message;
}

// Control characters other than tab, line feed and carriage return, C1 controls and
// DEL are refused; so are unpaired surrogates, which are no Unicode scalars at all.
bool isAcceptedScalar(char32_t scalar)
{
    if (scalar < 0x20)
        return scalar == 0x09 || scalar == 0x0A || scalar == 0x0D;
    // This range covers DEL (0x7F) and the C1 controls (0x80 to 0x9F); 0xA0 is accepted.
    if (scalar >= 0x7F && scalar <= 0x9F)
        return false;
    return !(scalar >= 0xD800 && scalar <= 0xDFFF);
}

QString transcriptText(const JsonKeyedContainer& object)
{
    const QString text = object.decodeString(QStringLiteral("text"));
    qsizetype accepted = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text.at(i).unicode();
        // The limit counts scalars, not UTF-16 units, so a valid pair is joined and its second
        // half skipped: D83D DE00 becomes 0x1F600 and counts once.
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // An unpaired surrogate stays in the surrogate range, which is refused below.
        if (accepted == RealtimeProtocolCodec::maximumTranscriptScalars || !isAcceptedScalar(scalar))
            refuse();
        ++accepted;
    }
    // A text that is empty or holds nothing but white space is refused, in partial and final
    // transcripts alike. The text that passes is returned untrimmed.
    if (!Unicode::isNonEmptyAfterTrimming(text))
        refuse();
    return text;
}

// The canonical 36-character hyphenated form, letters in either case.
QUuid requestId(const QString& text)
{
    // QUuid::fromString also takes other spellings, such as one in braces, and answers bad input
    // with a null id instead of an error. The form is therefore checked first.
    if (text.size() != 36)
        refuse();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The hyphens of the 8-4-4-4-12 grouping fall at 8, 8+1+4 = 13, 18 and 23; every other
        // place must hold a hex digit.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hexDigit
            = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hexDigit)
            refuse();
    }
    return QUuid::fromString(text);
}

Server decodeFinal(const JsonKeyedContainer& object)
{
    const QString resultModeKey = QStringLiteral("resultMode");
    const QString fallbackReasonKey = QStringLiteral("fallbackReason");
    // The presence of "resultMode" decides the shape. Without it, a "fallbackReason" is an
    // undeclared key and the message is refused.
    if (!object.contains(resultModeKey)) {
        object.rejectUndeclaredKeys({ u"type", u"text" });
        return { Server::Final { transcriptText(object) } };
    }
    const auto mode = realtimeFinalResultModeFromRawValue(object.decodeString(resultModeKey));
    if (!mode)
        refuse();
    // A mode other than verbatimFallback must not carry "fallbackReason", so the allowed keys can
    // be chosen only once the mode is known.
    if (*mode != RealtimeFinalResultMode::verbatimFallback) {
        object.rejectUndeclaredKeys({ u"type", u"text", u"resultMode" });
        return { Server::FinalResult { transcriptText(object), *mode } };
    }
    object.rejectUndeclaredKeys({ u"type", u"text", u"resultMode", u"fallbackReason" });
    const QString text = transcriptText(object);
    // A missing reason is accepted and read as textOptimizationFailed, while a reason that is
    // present but unknown is refused.
    if (!object.contains(fallbackReasonKey))
        return { Server::FinalFallback { text, RealtimeFallbackReason::textOptimizationFailed } };
    const auto reason = realtimeFallbackReasonFromRawValue(object.decodeString(fallbackReasonKey));
    if (!reason)
        refuse();
    return { Server::FinalFallback { text, *reason } };
}

Server decodeObject(const JsonKeyedContainer& object)
{
    const QString type = object.decodeString(QStringLiteral("type"));
    if (type == u"session.started") {
        object.rejectUndeclaredKeys({ u"type", u"requestId" });
        return { Server::Started { requestId(object.decodeString(QStringLiteral("requestId"))) } };
    }
    if (type == u"transcript.partial") {
        object.rejectUndeclaredKeys({ u"type", u"text" });
        return { Server::Partial { transcriptText(object) } };
    }
    if (type == u"transcript.organizing") {
        object.rejectUndeclaredKeys({ u"type" });
        return { Server::Organizing {} };
    }
    if (type == u"transcript.final")
        return decodeFinal(object);
    if (type == u"session.failed") {
        object.rejectUndeclaredKeys({ u"type", u"code" });
        // An unknown code refuses the whole message; it is not mapped to a general failure.
        const auto code = realtimeFailureCodeFromRawValue(object.decodeString(QStringLiteral("code")));
        if (!code)
            refuse();
        return { Server::Failed { *code } };
    }
    if (type == u"session.ended") {
        object.rejectUndeclaredKeys({ u"type" });
        return { Server::Ended {} };
    }
    // An unknown "type" ends here, so a new server message needs its own branch above.
    refuse();
}

} // namespace

QByteArray RealtimeProtocolCodec::encode(const RealtimeClientControl& control)
{
    QJsonObject message;
    if (const auto* start = std::get_if<RealtimeClientControl::Start>(&control.value))
        message = startMessage(*start);
    else if (std::holds_alternative<RealtimeClientControl::Finish>(control.value))
        message = typeOnly("session.finish");
    else
        message = typeOnly("session.cancel");
    return JsonWriter::write(message, JsonWriter::Options { .escapeSlashes = true });
}

RealtimeServerControl RealtimeProtocolCodec::decodeServer(QByteArrayView message)
{
    // The size is checked before any parsing: 65536 bytes pass, 65537 do not.
    if (message.isEmpty() || message.size() > maximumServerMessageBytes)
        refuse();
    if (!Unicode::isValidUtf8(message))
        refuse();
    // The try block covers decoding as well as parsing, because the key and value readers used by
    // decodeObject() belong to the JSON reader too. A RealtimeProtocolError thrown inside passes
    // through this handler unchanged.
    try {
        const JsonDecoder root = JsonReader::read(message, maximumServerMessageBytes);
        return decodeObject(root.keyedContainer());
    } catch (const JsonDecodingError&) {
        // The reader's own failure says where and why; the protocol keeps none of it.
        refuse();
    }
}

} // namespace vantro
