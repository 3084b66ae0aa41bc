/*
 * Reads one parsed JSON node as a requested C++ type, or throws a JsonDecodingError placed at that
 * node. Other reads build on the scalar ones: dates on decodeString(), integer sets on
 * decodeInteger(), constants on sets of one. A decoder pairs a raw node pointer with a shared
 * pointer to the document and passes both to the containers it opens, so the node stays valid as
 * long as a view of it exists.
 */
#include "Support/JsonDecoder.h"

#include "Support/JsonArrayContainer.h"
#include "Support/JsonKeyedContainer.h"
#include "Support/JsonNode.h"
#include "Support/RFC3339DateTime.h"

namespace vantro {

using Code = JsonDecodingError::Code;
using Kind = JsonNode::Kind;

namespace {

// Describes a JSON value's type for messages ("a string", "null", …).
QString typeDescription(Kind kind)
{
    switch (kind) {
    case Kind::null:
        return QStringLiteral("null");
    case Kind::boolean:
        return QStringLiteral("a boolean");
    case Kind::number:
        return QStringLiteral("a number");
    case Kind::string:
        return QStringLiteral("a string");
    case Kind::array:
        return QStringLiteral("an array");
    case Kind::object:
        return QStringLiteral("an object");
    }
    // Reached just when the kind matches none of the cases above.
    return QStringLiteral("nothing");
}

} // namespace

JsonDecoder::JsonDecoder(std::shared_ptr<const JsonDocument> document, const JsonNode* node)
    : m_document(std::move(document))
    , m_node(node)
{
}

JsonCodingPath JsonDecoder::codingPath() const
{
    return m_node->codingPath();
}

bool JsonDecoder::isNull() const
{
    return m_node->kind == Kind::null;
}

QString JsonDecoder::decodeString() const
{
    requireNotNull("a string");
    if (m_node->kind != Kind::string)
        failTypeMismatch("a string");
    return m_node->text.toString();
}

qint64 JsonDecoder::decodeInteger() const
{
    requireNotNull("an integer");
    if (m_node->kind != Kind::number)
        failTypeMismatch("an integer");
    // A number such as 1.5 has the right JSON type, so it fails as corrupted data and not as a
    // type mismatch.
    if (!m_node->isInteger)
        fail(Code::dataCorrupted,
            QStringLiteral("The number is not a whole number in the signed 64-bit range."));
    return m_node->integer;
}

double JsonDecoder::decodeDouble() const
{
    requireNotNull("a number");
    if (m_node->kind != Kind::number)
        failTypeMismatch("a number");
    return m_node->number;
}

bool JsonDecoder::decodeBool() const
{
    requireNotNull("a boolean");
    if (m_node->kind != Kind::boolean)
        failTypeMismatch("a boolean");
    return m_node->boolean;
}

QDateTime JsonDecoder::decodeDate() const
{
    const QString text = decodeString();
    QDateTime instant;
    const JsonDecodingOptions& options = m_document->options;
    // A configured reader replaces the RFC 3339 parser entirely; a text it refuses is not tried
    // again with the parser.
    if (options.dateReader) {
        try {
            instant = options.dateReader(text);
        } catch (const JsonDecodingError& error) {
            // The reader sees only the text and cannot know where it stood, so its code and
            // description are kept while its own path is replaced by this value's. Exceptions of
            // other types pass through unchanged.
            fail(error.code(), error.description());
        }
    } else if (auto parsed = RFC3339DateTime::parse(text, RFC3339DateTime::FractionalSeconds::optional)) {
        instant = *parsed;
    } else {
        fail(Code::dataCorrupted, QStringLiteral("The date text is not an RFC 3339 date-time."));
    }
    // An offset can carry a date of year 1 back into year 0 or one of year 9999 on into
    // 10000; such an instant could not be written again, so it is refused here.
    if (!RFC3339DateTime::isFormattable(instant))
        fail(Code::dataCorrupted, QStringLiteral("The date lies outside the years 0001 to 9999 in UTC."));
    return instant;
}

// The result is a position in `wireValues`, so its meaning depends on the caller's order: with the
// set "on", "off", the text "off" gives 1. If a value is listed twice the first position wins, and
// an empty set refuses every string.
qsizetype JsonDecoder::decodeOneOf(std::span<const QStringView> wireValues) const
{
    requireNotNull("a string");
    if (m_node->kind != Kind::string)
        failTypeMismatch("a string");
    const QStringView text = m_node->text;
    for (std::size_t i = 0; i < wireValues.size(); ++i) {
        if (text == wireValues[i])
            return static_cast<qsizetype>(i);
    }
    // Gives the size of the set but not the text found, since descriptions must not carry values
    // read. fail() does not return, so no result is needed here.
    fail(Code::dataCorrupted,
        QStringLiteral("The value is not one of the %1 allowed values.").arg(wireValues.size()));
}

qsizetype JsonDecoder::decodeOneOf(std::span<const qint64> wireValues) const
{
    // Null, other types and fractions fail in this call, before the set is looked at.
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
    // The index could only be 0, so it is dropped; what counts is the throw on a mismatch. The
    // span points at the parameter, which outlives the call.
    decodeOneOf(std::span<const QStringView>(&wireValue, 1));
}

void JsonDecoder::decodeConstant(qint64 wireValue) const
{
    decodeOneOf(std::span<const qint64>(&wireValue, 1));
}

JsonKeyedContainer JsonDecoder::keyedContainer() const
{
    requireNotNull("an object");
    if (m_node->kind != Kind::object)
        failTypeMismatch("an object");
    // The container gets its own share of the document, so it may outlive this decoder.
    return JsonKeyedContainer(m_document, m_node);
}

JsonArrayContainer JsonDecoder::arrayContainer() const
{
    requireNotNull("an array");
    if (m_node->kind != Kind::array)
        failTypeMismatch("an array");
    return JsonArrayContainer(m_document, m_node);
}

void JsonDecoder::fail(JsonDecodingError::Code code, const QString& description) const
{
    // The path is worked out only now, by walking up from the node, so successful reads do not pay
    // for it.
    throw JsonDecodingError(code, codingPath(), description);
}

// Has to run before a kind check: null is a kind of its own and would otherwise be reported as
// typeMismatch instead of valueNotFound.
void JsonDecoder::requireNotNull(const char* expected) const
{
    if (m_node->kind == Kind::null)
        fail(Code::valueNotFound, QStringLiteral("Expected %1 but found null.").arg(QLatin1String(expected)));
}

void JsonDecoder::failTypeMismatch(const char* expected) const
{
    fail(Code::typeMismatch,
        QStringLiteral("Expected %1 but found %2.")
            .arg(QLatin1String(expected), typeDescription(m_node->kind)));
}

} // namespace vantro
