#pragma once

#include "Support/JsonCodingKey.h"
#include "Support/JsonDecodingError.h"
#include "Support/JsonDecodingOptions.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <span>

namespace vantro {

class JsonKeyedContainer;
class JsonArrayContainer;
struct JsonDocument;
struct JsonNode;

// A strict reader positioned at one JSON value: the single-value view, and the way into the
// keyed view of an object and the array view of an array. Every failure is thrown as a
// JsonDecodingError located at this value's coding path.
//
// Numbers are read as signed 64-bit integers (a number that is not a whole number in that
// range is data corrupted), or, where a format holds fractions, as doubles. Strings are
// taken unchanged; booleans are only true and false. Reading anything from null fails with
// value not found.
class JsonDecoder {
public:
    // A reader at `node`, which lies in `document` (kept alive by the reader).
    JsonDecoder(std::shared_ptr<const JsonDocument> document, const JsonNode* node);

    JsonCodingPath codingPath() const;
    bool isNull() const;

    QString decodeString() const;
    qint64 decodeInteger() const;
    // Any JSON number, as its nearest double (finite: the reader refuses numbers beyond the
    // double range).
    double decodeDouble() const;
    bool decodeBool() const;
    // A string handed to the configured date reader.
    QDateTime decodeDate() const;

    // Closed value sets: the index of the wire value that the value equals exactly
    // (case-sensitive text, or the same integer); data corrupted when none does.
    qsizetype decodeOneOf(std::span<const QStringView> wireValues) const;
    qsizetype decodeOneOf(std::span<const qint64> wireValues) const;
    // Constants: a closed set of one.
    void decodeConstant(QStringView wireValue) const;
    void decodeConstant(qint64 wireValue) const;

    // The keyed view of an object (type mismatch for another type, value not found for null).
    JsonKeyedContainer keyedContainer() const;
    // The array view of an array (type mismatch for another type, value not found for null).
    JsonArrayContainer arrayContainer() const;

    // Throws a failure of the given kind located at this value.
    [[noreturn]] void fail(JsonDecodingError::Code code, const QString& description) const;

private:
    void requireNotNull(const char* expected) const;
    [[noreturn]] void failTypeMismatch(const char* expected) const;

    std::shared_ptr<const JsonDocument> m_document;
    const JsonNode* m_node;
};

} // namespace vantro
