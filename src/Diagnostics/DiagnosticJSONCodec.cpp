/*
 * Translates diagnostic events, incidents and report envelopes to compact JSON and back. Encoding
 * builds a QJsonObject per structure and hands the tree to one writer; decoding walks the reader's
 * containers, turns each value into its type and then refuses keys that are not declared. The key
 * lists serve both the decoders and validateReportShape, which looks at the outline of a report
 * without decoding its values. Failures leave as exceptions, so a caller never gets a partly
 * filled result.
 */
#include "Diagnostics/DiagnosticJSONCodec.h"

#include "Support/JsonEncodingError.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QJsonArray>

#include <algorithm>

namespace vantro {
namespace {

// Applied by validateReportShape alone; decodeEnvelope and decodeEvents accept longer lists.
constexpr qsizetype maximumReportEvents = 20;

QJsonValue timestampJson(const DiagnosticTimestamp& timestamp)
{
    // Checked on the way out as well, so a timestamp that is not canonical stops the encoding
    // before there are bytes to store or send.
    if (!DiagnosticTimestamp::isCanonical(timestamp.rawValue()))
        throw JsonEncodingError(JsonEncodingError::Code::invalidDate);
    return timestamp.rawValue();
}

DiagnosticTimestamp decodeTimestamp(const JsonDecoder& decoder)
{
    const QString text = decoder.decodeString();
    if (auto timestamp = DiagnosticTimestamp::fromRawValue(text))
        return *timestamp;
    // No return follows, here or in the next two helpers, so they rely on fail leaving by an
    // exception.
    decoder.fail(JsonDecodingError::Code::dataCorrupted,
        QStringLiteral("Diagnostic timestamp is not canonical UTC milliseconds."));
}

QUuid decodeUuid(const JsonDecoder& decoder)
{
    if (auto uuid = DiagnosticJSONCodec::uuidFromText(decoder.decodeString()))
        return *uuid;
    decoder.fail(JsonDecodingError::Code::dataCorrupted, QStringLiteral("Not an identifier."));
}

// A value of a closed enumeration, read through its raw-value lookup.
template <typename Enum, typename Lookup> Enum decodeRaw(const JsonDecoder& decoder, Lookup lookup)
{
    // The lookup gives nothing for an unknown text, so a value that this build does not know is an
    // error and is not mapped to a default.
    if (std::optional<Enum> value = lookup(decoder.decodeString()))
        return *value;
    decoder.fail(
        JsonDecodingError::Code::dataCorrupted, QStringLiteral("Not one of the enumeration's raw values."));
}

std::vector<QStringView> views(const QStringList& keys)
{
    // The views point into the strings of the list and own nothing, so the list must outlive them;
    // the static key lists do.
    return { keys.cbegin(), keys.cend() };
}

void rejectUndeclared(const JsonKeyedContainer& object, const QStringList& keys)
{
    // The span below refers to this vector, which therefore has to be a named local that lives
    // through the call.
    const std::vector<QStringView> declared = views(keys);
    object.rejectUndeclaredKeys(std::span<const QStringView>(declared));
}

QByteArray writeCompact(const QJsonValue& value)
{
    // Both the event ring and the reports are written with these options, so changing them changes
    // the length of the encoding that size limits are measured on.
    return JsonWriter::write(value, JsonWriter::Options { .escapeSlashes = false, .prettyPrinted = false });
}

// Reads the declared fields of each object first and rejects undeclared keys after them. An object
// with both a bad field and an extra key is therefore reported for the bad field. An extra key at
// the top level comes to light last, after the nested objects and the events have been decoded.
DiagnosticReportEnvelope decodeEnvelopeAt(const JsonDecoder& root)
{
    const JsonKeyedContainer top = root.keyedContainer();
    DiagnosticReportEnvelope envelope;
    envelope.schemaVersion = top.decodeInteger(QStringLiteral("schemaVersion"));
    envelope.reportId = top.decode(QStringLiteral("reportId"), decodeUuid);
    envelope.installationId = top.decode(QStringLiteral("installationId"), decodeUuid);
    {
        const JsonKeyedContainer consent = top.decoder(QStringLiteral("consent")).keyedContainer();
        envelope.consent.promptVersion = consent.decodeInteger(QStringLiteral("promptVersion"));
        envelope.consent.confirmedAt = consent.decode(QStringLiteral("confirmedAt"), decodeTimestamp);
        rejectUndeclared(consent, DiagnosticJSONCodec::consentKeys());
    }
    envelope.occurredAt = top.decode(QStringLiteral("occurredAt"), decodeTimestamp);
    {
        const JsonKeyedContainer app = top.decoder(QStringLiteral("app")).keyedContainer();
        // Version and build are taken as plain text, as is the system version below; their format
        // is not checked while decoding.
        envelope.app.version = app.decodeString(QStringLiteral("version"));
        envelope.app.build = app.decodeString(QStringLiteral("build"));
        envelope.app.locale = app.decode(QStringLiteral("locale"), [](const JsonDecoder& d) {
            return decodeRaw<DiagnosticLocale>(d, diagnosticLocaleFromRawValue);
        });
        envelope.app.architecture = app.decode(QStringLiteral("architecture"), [](const JsonDecoder& d) {
            return decodeRaw<DiagnosticArchitecture>(d, diagnosticArchitectureFromRawValue);
        });
        rejectUndeclared(app, DiagnosticJSONCodec::appKeys());
    }
    {
        const JsonKeyedContainer system = top.decoder(QStringLiteral("system")).keyedContainer();
        const auto permission = [](const JsonDecoder& d) {
            return decodeRaw<DiagnosticPermissionState>(d, diagnosticPermissionStateFromRawValue);
        };
        envelope.system.macOSVersion = system.decodeString(QStringLiteral("macOSVersion"));
        envelope.system.microphone = system.decode(QStringLiteral("microphone"), permission);
        envelope.system.accessibility = system.decode(QStringLiteral("accessibility"), permission);
        rejectUndeclared(system, DiagnosticJSONCodec::systemKeys());
    }
    {
        const JsonKeyedContainer service = top.decoder(QStringLiteral("service")).keyedContainer();
        envelope.service.mode = service.decode(QStringLiteral("mode"), [](const JsonDecoder& d) {
            return decodeRaw<DiagnosticServiceMode>(d, diagnosticServiceModeFromRawValue);
        });
        rejectUndeclared(service, DiagnosticJSONCodec::serviceKeys());
    }
    envelope.incident = top.decode(QStringLiteral("incident"), DiagnosticJSONCodec::decodeIncident);
    JsonArrayContainer events = top.decoder(QStringLiteral("events")).arrayContainer();
    // One event that does not decode fails the whole envelope. The decoded events are moved into
    // the list in their stored order.
    for (DiagnosticEvent& event : events.decodeAll(DiagnosticJSONCodec::decodeEvent))
        envelope.events.append(std::move(event));
    rejectUndeclared(top, DiagnosticJSONCodec::envelopeKeys());
    return envelope;
}

} // namespace

// The names an envelope may contain. A field added to toJson must be added here and to the decoder
// too: without its name in this list, rejectUndeclared would refuse the very output of the
// encoder. The same holds for the lists below. Each list is built once, on first use, and returned
// by reference.
const QStringList& DiagnosticJSONCodec::envelopeKeys()
{
    static const QStringList keys { QStringLiteral("app"), QStringLiteral("consent"),
        QStringLiteral("events"), QStringLiteral("incident"), QStringLiteral("installationId"),
        QStringLiteral("occurredAt"), QStringLiteral("reportId"), QStringLiteral("schemaVersion"),
        QStringLiteral("service"), QStringLiteral("system") };
    return keys;
}

const QStringList& DiagnosticJSONCodec::consentKeys()
{
    static const QStringList keys { QStringLiteral("confirmedAt"), QStringLiteral("promptVersion") };
    return keys;
}

const QStringList& DiagnosticJSONCodec::appKeys()
{
    static const QStringList keys { QStringLiteral("architecture"), QStringLiteral("build"),
        QStringLiteral("locale"), QStringLiteral("version") };
    return keys;
}

const QStringList& DiagnosticJSONCodec::systemKeys()
{
    static const QStringList keys { QStringLiteral("accessibility"), QStringLiteral("macOSVersion"),
        QStringLiteral("microphone") };
    return keys;
}

const QStringList& DiagnosticJSONCodec::serviceKeys()
{
    static const QStringList keys { QStringLiteral("mode") };
    return keys;
}

// Being listed makes a key allowed, not required: taskId is here although an incident without a
// task omits it.
const QStringList& DiagnosticJSONCodec::incidentKeys()
{
    static const QStringList keys { QStringLiteral("category"), QStringLiteral("code"),
        QStringLiteral("stage"), QStringLiteral("taskId") };
    return keys;
}

// Three of these are optional: durationMs, httpStatus and taskId.
const QStringList& DiagnosticJSONCodec::eventKeys()
{
    static const QStringList keys { QStringLiteral("category"), QStringLiteral("code"),
        QStringLiteral("durationMs"), QStringLiteral("httpStatus"), QStringLiteral("occurredAt"),
        QStringLiteral("stage"), QStringLiteral("taskId") };
    return keys;
}

// Accepts just the hyphenated form of 36 characters, in either letter case. The form is checked by
// hand because QUuid::fromString is more lenient and also takes text in braces.
std::optional<QUuid> DiagnosticJSONCodec::uuidFromText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at indexes 8, 13, 18
        // and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // QUuid reports a failed parse as the null identifier, which is also the proper result for the
    // text of zeros. Comparing the text tells the two apart.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

QString DiagnosticJSONCodec::uuidText(const QUuid& uuid)
{
    // QUuid writes lower-case digits, so they are raised here. Since uuidFromText takes both
    // cases, the text reads back to an equal identifier.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject DiagnosticJSONCodec::toJson(const DiagnosticIncident& incident)
{
    QJsonObject object {
        { QStringLiteral("category"), rawValue(incident.category) },
        { QStringLiteral("stage"), rawValue(incident.stage) },
        { QStringLiteral("code"), rawValue(incident.code) },
    };
    // An absent identifier leaves the key out instead of writing null, and decodeIncident reads
    // the missing key back as an empty optional.
    if (incident.taskId)
        object.insert(QStringLiteral("taskId"), uuidText(*incident.taskId));
    return object;
}

QJsonObject DiagnosticJSONCodec::toJson(const DiagnosticEvent& event)
{
    QJsonObject object {
        { QStringLiteral("occurredAt"), timestampJson(event.occurredAt) },
        { QStringLiteral("category"), rawValue(event.category) },
        { QStringLiteral("stage"), rawValue(event.stage) },
        { QStringLiteral("code"), rawValue(event.code) },
    };
    if (event.taskId)
        object.insert(QStringLiteral("taskId"), uuidText(*event.taskId));
    // Both measurements are written as they are, without a range check, and omitted when empty.
    // Zero is a value and is written.
    if (event.durationMs)
        object.insert(QStringLiteral("durationMs"), *event.durationMs);
    if (event.httpStatus)
        object.insert(QStringLiteral("httpStatus"), *event.httpStatus);
    return object;
}

// Throws JsonEncodingError if the consent time, the report time or the time of one of the events
// is not canonical. The order of the entries below does not reach the output, because QJsonObject
// keeps its keys sorted.
QJsonObject DiagnosticJSONCodec::toJson(const DiagnosticReportEnvelope& envelope)
{
    QJsonArray events;
    for (const DiagnosticEvent& event : envelope.events)
        events.append(toJson(event));
    return QJsonObject {
        { QStringLiteral("schemaVersion"), envelope.schemaVersion },
        { QStringLiteral("reportId"), uuidText(envelope.reportId) },
        { QStringLiteral("installationId"), uuidText(envelope.installationId) },
        { QStringLiteral("consent"),
            QJsonObject { { QStringLiteral("promptVersion"), envelope.consent.promptVersion },
                { QStringLiteral("confirmedAt"), timestampJson(envelope.consent.confirmedAt) } } },
        { QStringLiteral("occurredAt"), timestampJson(envelope.occurredAt) },
        { QStringLiteral("app"),
            QJsonObject { { QStringLiteral("version"), envelope.app.version },
                { QStringLiteral("build"), envelope.app.build },
                { QStringLiteral("locale"), rawValue(envelope.app.locale) },
                { QStringLiteral("architecture"), rawValue(envelope.app.architecture) } } },
        { QStringLiteral("system"),
            QJsonObject { { QStringLiteral("macOSVersion"), envelope.system.macOSVersion },
                { QStringLiteral("microphone"), rawValue(envelope.system.microphone) },
                { QStringLiteral("accessibility"), rawValue(envelope.system.accessibility) } } },
        { QStringLiteral("service"),
            QJsonObject { { QStringLiteral("mode"), rawValue(envelope.service.mode) } } },
        { QStringLiteral("incident"), toJson(envelope.incident) },
        { QStringLiteral("events"), events },
    };
}

QByteArray DiagnosticJSONCodec::encode(const DiagnosticReportEnvelope& envelope)
{
    return writeCompact(toJson(envelope));
}

QByteArray DiagnosticJSONCodec::encode(const QList<DiagnosticEvent>& events)
{
    // The ring is a bare array without a version or a wrapper object, which is the form
    // decodeEvents expects.
    QJsonArray array;
    for (const DiagnosticEvent& event : events)
        array.append(toJson(event));
    return writeCompact(array);
}

QByteArray DiagnosticJSONCodec::encode(const QJsonObject& object)
{
    return writeCompact(object);
}

DiagnosticIncident DiagnosticJSONCodec::decodeIncident(const JsonDecoder& decoder)
{
    const JsonKeyedContainer object = decoder.keyedContainer();
    // The initializers run in the order written, so with several bad fields the first one here
    // decides the error.
    DiagnosticIncident incident {
        .category = object.decode(QStringLiteral("category"),
            [](const JsonDecoder& d) {
                return decodeRaw<DiagnosticCategory>(d, diagnosticCategoryFromRawValue);
            }),
        .taskId = object.decodeIfPresent(QStringLiteral("taskId"), decodeUuid),
        .stage = object.decode(QStringLiteral("stage"),
            [](const JsonDecoder& d) { return decodeRaw<DiagnosticStage>(d, diagnosticStageFromRawValue); }),
        .code = object.decode(QStringLiteral("code"),
            [](const JsonDecoder& d) { return decodeRaw<DiagnosticCode>(d, diagnosticCodeFromRawValue); }),
    };
    // Comes after the fields, so a missing required key is reported ahead of an undeclared one.
    rejectUndeclared(object, incidentKeys());
    return incident;
}

DiagnosticEvent DiagnosticJSONCodec::decodeEvent(const JsonDecoder& decoder)
{
    const JsonKeyedContainer object = decoder.keyedContainer();
    // Follows the same scheme as decodeIncident. The two measurements may be missing, and a number
    // that is present is accepted here whatever its range.
    DiagnosticEvent event {
        .occurredAt = object.decode(QStringLiteral("occurredAt"), decodeTimestamp),
        .category = object.decode(QStringLiteral("category"),
            [](const JsonDecoder& d) {
                return decodeRaw<DiagnosticCategory>(d, diagnosticCategoryFromRawValue);
            }),
        .taskId = object.decodeIfPresent(QStringLiteral("taskId"), decodeUuid),
        .stage = object.decode(QStringLiteral("stage"),
            [](const JsonDecoder& d) { return decodeRaw<DiagnosticStage>(d, diagnosticStageFromRawValue); }),
        .code = object.decode(QStringLiteral("code"),
            [](const JsonDecoder& d) { return decodeRaw<DiagnosticCode>(d, diagnosticCodeFromRawValue); }),
        .durationMs = object.decodeIntegerIfPresent(QStringLiteral("durationMs")),
        .httpStatus = object.decodeIntegerIfPresent(QStringLiteral("httpStatus")),
    };
    rejectUndeclared(object, eventKeys());
    return event;
}

DiagnosticReportEnvelope DiagnosticJSONCodec::decodeEnvelope(const QByteArray& data, qsizetype maximumBytes)
{
    return decodeEnvelopeAt(JsonReader::read(data, maximumBytes));
}

// All or nothing: an entry that does not decode throws and discards the events read before it. The
// event store relies on this exception to recognise a damaged ring. An empty array gives an empty
// list.
QList<DiagnosticEvent> DiagnosticJSONCodec::decodeEvents(const QByteArray& data, qsizetype maximumBytes)
{
    JsonArrayContainer array = JsonReader::read(data, maximumBytes).arrayContainer();
    QList<DiagnosticEvent> events;
    events.reserve(array.count());
    while (!array.isAtEnd())
        events.append(decodeEvent(array.nextDecoder()));
    return events;
}

// Requires the value to be an object without keys outside the list. A missing value, null or
// another kind of value is an invalid shape. Declared keys that are absent are not noticed here,
// and neither are the types of the values; decoding finds those.
void DiagnosticJSONCodec::validateObject(const std::optional<JsonDecoder>& value, const QStringList& keys)
{
    if (!value || value->isNull())
        throw DiagnosticReportShapeError::invalidShape();
    std::optional<JsonKeyedContainer> object;
    try {
        object = value->keyedContainer();
    } catch (const JsonDecodingError&) {
        throw DiagnosticReportShapeError::invalidShape();
    }
    QStringList extra;
    for (const QString& key : object->allKeys()) {
        if (!keys.contains(key))
            extra.append(key);
    }
    if (extra.isEmpty())
        return;
    // Sorting makes the reported name independent of the order in the document: with the extra
    // keys "zeta" and "alpha", the error names "alpha".
    std::sort(extra.begin(), extra.end());
    throw DiagnosticReportShapeError::additionalProperty(extra.first());
}

// Checks a report from the outside in and throws at the first deviation: the kind of document, the
// top-level keys, the nested objects, then the events. Text that the reader itself refuses fails
// with the reader's own error. Passing says nothing about the values, so decodeEnvelope can still
// reject the same bytes.
void DiagnosticJSONCodec::validateReportShape(const QByteArray& data, qsizetype maximumBytes)
{
    const JsonDecoder root = JsonReader::read(data, maximumBytes);
    std::optional<JsonKeyedContainer> top;
    try {
        top = root.keyedContainer();
    } catch (const JsonDecodingError& notAnObject) {
        // An array is the wrong kind of document; a bare string, number or literal is not one
        // the parser takes as a document at all.
        try {
            (void)root.arrayContainer();
        } catch (const JsonDecodingError&) {
            throw JsonDecodingError(JsonDecodingError::Code::dataCorrupted, {},
                QStringLiteral("The top level is neither an object nor an array."));
        }
        // Reached when the top level is an array: readable JSON, but not a report.
        throw DiagnosticReportShapeError::invalidShape();
    }
    // The root is known to be an object by now, so this call can fail just on an undeclared key.
    // It runs before the nested checks, so such a key is reported ahead of a missing section.
    validateObject(root, envelopeKeys());
    validateObject(top->decoderIfPresent(QStringLiteral("consent")), consentKeys());
    validateObject(top->decoderIfPresent(QStringLiteral("app")), appKeys());
    validateObject(top->decoderIfPresent(QStringLiteral("system")), systemKeys());
    validateObject(top->decoderIfPresent(QStringLiteral("service")), serviceKeys());
    validateObject(top->decoderIfPresent(QStringLiteral("incident")), incidentKeys());
    const std::optional<JsonDecoder> eventsValue = top->decoderIfPresent(QStringLiteral("events"));
    if (!eventsValue)
        throw DiagnosticReportShapeError::invalidShape();
    std::optional<JsonArrayContainer> events;
    try {
        events = eventsValue->arrayContainer();
    } catch (const JsonDecodingError&) {
        throw DiagnosticReportShapeError::invalidShape();
    }
    // 20 events pass and 21 do not. The count is checked before the entries, so a list that is too
    // long is an invalid shape even when an entry also has an undeclared key.
    if (events->count() > maximumReportEvents)
        throw DiagnosticReportShapeError::invalidShape();
    // An empty list passes. A null entry does not, since validateObject treats null like a missing
    // object.
    while (!events->isAtEnd())
        validateObject(events->nextDecoder(), eventKeys());
}

} // namespace vantro
