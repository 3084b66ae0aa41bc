#pragma once

#include "Diagnostics/DiagnosticEvent.h"
#include "Diagnostics/DiagnosticIncident.h"
#include "Diagnostics/DiagnosticReportEnvelope.h"
#include "Diagnostics/DiagnosticReportShapeError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vantro {

class JsonDecoder;

// The one JSON form of every diagnostic document: the event ring, the consented report, and
// the report body that is uploaded. Objects carry exactly their fields' names as keys,
// written in ascending order without white space and with "/" unescaped; an empty optional
// is left out (never null) and reads back from an absent key or null; enumerations are their
// raw values, timestamps their canonical text, identifiers upper-case 8-4-4-4-12 text (read
// in either case).
class DiagnosticJSONCodec {
public:
    DiagnosticJSONCodec() = delete;

    // The report's size limit is measured on these bytes, and they are the bytes uploaded.
    // Throws JsonEncodingError (invalidDate) for a timestamp that is not canonical anywhere in
    // the value.
    static QByteArray encode(const DiagnosticReportEnvelope& envelope);
    static QByteArray encode(const QList<DiagnosticEvent>& events);
    // Writes an object that the caller built (the run markers).
    static QByteArray encode(const QJsonObject& object);

    static QJsonObject toJson(const DiagnosticIncident& incident);
    static QJsonObject toJson(const DiagnosticEvent& event);
    static QJsonObject toJson(const DiagnosticReportEnvelope& envelope);

    // Strict reads (JsonDecodingError): unknown keys, enumeration strings outside their raw
    // values, non-canonical timestamps and malformed identifiers fail the whole document.
    static DiagnosticReportEnvelope decodeEnvelope(const QByteArray& data, qsizetype maximumBytes);
    static QList<DiagnosticEvent> decodeEvents(const QByteArray& data, qsizetype maximumBytes);
    static DiagnosticIncident decodeIncident(const JsonDecoder& decoder);
    static DiagnosticEvent decodeEvent(const JsonDecoder& decoder);

    // The strict key-set check of a stored report, before it is decoded: throws
    // JsonDecodingError when the bytes are not JSON (or the top level is neither an object
    // nor an array), DiagnosticReportShapeError for too much or the wrong kind of value.
    // Missing keys and wrong value types inside objects are left to decoding.
    static void validateReportShape(const QByteArray& data, qsizetype maximumBytes);
    // The object check: `value` must be an object (an absent value is not) whose keys all lie
    // in `keys`; otherwise invalidShape, or additionalProperty with the smallest extra key.
    static void validateObject(const std::optional<JsonDecoder>& value, const QStringList& keys);

    // Identifier text: 36 characters 8-4-4-4-12 of hexadecimal digits in either case.
    static std::optional<QUuid> uuidFromText(QStringView text);
    static QString uuidText(const QUuid& uuid);

    // The key sets, in the order they are written.
    static const QStringList& envelopeKeys();
    static const QStringList& consentKeys();
    static const QStringList& appKeys();
    static const QStringList& systemKeys();
    static const QStringList& serviceKeys();
    static const QStringList& incidentKeys();
    static const QStringList& eventKeys();
};

} // namespace vantro
