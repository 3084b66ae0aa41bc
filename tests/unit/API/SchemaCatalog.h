#pragma once

#include "API/SchemaCoding.h"
#include "Support/JsonDecodingOptions.h"
#include "Support/JsonEncodingOptions.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace vantro::testing_schemas {

// What the tests need to know about one field, read from the schema's own field list.
struct FieldInfo {
    enum class Kind { string, integer, boolean, date, stringEnum, integerEnum, object, array };
    QString key;
    bool optional = false;
    Kind kind = Kind::string;
    QList<QJsonValue> allowed; // wire values of a constant or closed set, in case order
};

// One schema under test, type-erased: a valid body and a function that decodes a body,
// re-encodes the value, decodes that again and checks both values (and hashes) agree.
struct SchemaCodec {
    QString name;
    QJsonObject validBody;
    QList<FieldInfo> fields;
    // Returns the canonical bytes of the re-encoded value; throws JsonDecodingError.
    std::function<QByteArray(const QByteArray& body)> decodeAndReencode;
};

// The client's settings: dates through CloudRFC3339DateTranscoder both ways.
JsonDecodingOptions clientDecodingOptions();
JsonEncodingOptions clientEncodingOptions();

// Every object schema of the API plus the order-recovery body.
const QList<SchemaCodec>& schemaCatalog();
const SchemaCodec& schemaCodec(const QString& name);

// Canonical compact bytes of a JSON value.
QByteArray canonical(const QJsonValue& value);
// Parses JSON text written in the tests.
QJsonObject object(const char* json);

} // namespace vantro::testing_schemas
