#pragma once

#include "Support/JsonCodingKey.h"
#include "Support/JsonDecodingError.h"
#include "Support/JsonDecodingOptions.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <span>

namespace vantro {

class JsonKeyedContainer;
class JsonArrayContainer;

// A strict reader positioned at one JSON value: the single-value view, and the way into the
// keyed view of an object and the array view of an array. Every failure is thrown as a
// JsonDecodingError located at this value's coding path.
//
// Numbers are read only as signed 64-bit integers: a number that is not a whole number in
// that range is data corrupted. Strings are taken unchanged; booleans are only true and
// false. Reading anything from null fails with value not found.
class JsonDecoder {
public:
    JsonDecoder(
        QJsonValue value, JsonCodingPath codingPath, std::shared_ptr<const JsonDecodingOptions> options);

    const JsonCodingPath& codingPath() const { return m_codingPath; }
    bool isNull() const { return m_value.isNull(); }

    QString decodeString() const;
    qint64 decodeInteger() const;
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

    // Describes a JSON value's type for messages ("a string", "null", …).
    static QString typeDescription(const QJsonValue& value);

private:
    void requireNotNull(const char* expected) const;
    [[noreturn]] void failTypeMismatch(const char* expected) const;

    QJsonValue m_value;
    JsonCodingPath m_codingPath;
    std::shared_ptr<const JsonDecodingOptions> m_options;
};

} // namespace vantro
