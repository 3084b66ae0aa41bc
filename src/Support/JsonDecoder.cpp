#include "Support/JsonDecoder.h"

#include "Support/JsonArrayContainer.h"
#include "Support/JsonKeyedContainer.h"
#include "Support/RFC3339DateTime.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>

namespace vantro {

using Code = JsonDecodingError::Code;

JsonDecoder::JsonDecoder(
    QJsonValue value, JsonCodingPath codingPath, std::shared_ptr<const JsonDecodingOptions> options)
    : m_value(std::move(value))
    , m_codingPath(std::move(codingPath))
    , m_options(options ? std::move(options) : std::make_shared<const JsonDecodingOptions>())
{
}

QString JsonDecoder::decodeString() const
{
    requireNotNull("a string");
    if (!m_value.isString())
        failTypeMismatch("a string");
    return m_value.toString();
}

qint64 JsonDecoder::decodeInteger() const
{
    requireNotNull("an integer");
    if (!m_value.isDouble())
        failTypeMismatch("an integer");
    // QJsonValue keeps whole numbers of the 64-bit range as exact integers (the reader's
    // lexical pass guarantees that for every such number); anything else is a double.
    const QCborValue number = QCborValue::fromJsonValue(m_value);
    if (!number.isInteger())
        fail(Code::dataCorrupted,
            QStringLiteral("The number is not a whole number in the signed 64-bit range."));
    return number.toInteger();
}

bool JsonDecoder::decodeBool() const
{
    requireNotNull("a boolean");
    if (!m_value.isBool())
        failTypeMismatch("a boolean");
    return m_value.toBool();
}

QDateTime JsonDecoder::decodeDate() const
{
    const QString text = decodeString();
    QDateTime instant;
    if (m_options->dateReader) {
        try {
            instant = m_options->dateReader(text);
        } catch (const JsonDecodingError& error) {
            fail(error.code(), error.description());
        }
    } else if (auto parsed = RFC3339DateTime::parse(text, RFC3339DateTime::FractionalSeconds::optional)) {
        instant = *parsed;
    } else {
        fail(Code::dataCorrupted, QStringLiteral("The date text is not an RFC 3339 date-time."));
    }
    // An offset can carry a date of year 1 back into year 0 or one of year 9999 on into
    // 10000; such an instant could not be written again, so it is refused here.
    if (!RFC3339DateTime::format(instant))
        fail(Code::dataCorrupted, QStringLiteral("The date lies outside the years 0001 to 9999 in UTC."));
    return instant;
}

qsizetype JsonDecoder::decodeOneOf(std::span<const QStringView> wireValues) const
{
    const QString text = decodeString();
    for (std::size_t i = 0; i < wireValues.size(); ++i) {
        if (QStringView(text) == wireValues[i])
            return static_cast<qsizetype>(i);
    }
    fail(Code::dataCorrupted,
        QStringLiteral("The value is not one of the %1 allowed values.").arg(wireValues.size()));
}

qsizetype JsonDecoder::decodeOneOf(std::span<const qint64> wireValues) const
{
    const qint64 number = decodeInteger();
    for (std::size_t i = 0; i < wireValues.size(); ++i) {
        if (number == wireValues[i])
            return static_cast<qsizetype>(i);
    }
    fail(Code::dataCorrupted,
        QStringLiteral("The value is not one of the %1 allowed values.").arg(wireValues.size()));
}

void JsonDecoder::decodeConstant(QStringView wireValue) const
{
    decodeOneOf(std::span<const QStringView>(&wireValue, 1));
}

void JsonDecoder::decodeConstant(qint64 wireValue) const
{
    decodeOneOf(std::span<const qint64>(&wireValue, 1));
}

JsonKeyedContainer JsonDecoder::keyedContainer() const
{
    requireNotNull("an object");
    if (!m_value.isObject())
        failTypeMismatch("an object");
    return JsonKeyedContainer(m_value.toObject(), m_codingPath, m_options);
}

JsonArrayContainer JsonDecoder::arrayContainer() const
{
    requireNotNull("an array");
    if (!m_value.isArray())
        failTypeMismatch("an array");
    return JsonArrayContainer(m_value.toArray(), m_codingPath, m_options);
}

void JsonDecoder::fail(JsonDecodingError::Code code, const QString& description) const
{
    throw JsonDecodingError(code, m_codingPath, description);
}

QString JsonDecoder::typeDescription(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

void JsonDecoder::requireNotNull(const char* expected) const
{
    if (m_value.isNull() || m_value.isUndefined())
        fail(Code::valueNotFound, QStringLiteral("Expected %1 but found null.").arg(QLatin1String(expected)));
}

void JsonDecoder::failTypeMismatch(const char* expected) const
{
    fail(Code::typeMismatch,
        QStringLiteral("Expected %1 but found %2.").arg(QLatin1String(expected), typeDescription(m_value)));
}

} // namespace vantro
