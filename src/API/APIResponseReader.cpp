/*
 * Reads the headers and the JSON body of a response for an operation's read function. Header text
 * is percent-decoded before it is interpreted, and the body is reached in two steps:
 * requireJsonBody() checks the content type and presence, then decoder() parses. Failures are
 * built as ClientError without operation ID or status, which APICallRunner::call() adds.
 */
#include "API/APIResponseReader.h"

#include "Support/JsonDecodingError.h"
#include "Support/JsonReader.h"

#include <QStringDecoder>

#include <limits>

namespace vantro {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict decoding: a "%" without two hex digits after it, or bytes that are not valid UTF-8, give
// nullopt. A "+" stays a plus.
std::optional<QString> percentDecoded(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // The bounds tests make a cut-off escape such as "%4" at the end fail instead of reading
        // past the text.
        const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<QString> APIResponseReader::headerText(const HttpFields& fields, QByteArrayView name)
{
    const auto joined = fields.joinedValue(name);
    if (!joined)
        return std::nullopt;
    // Keeps two cases apart: nullopt means the header is absent, an empty string can mean it was
    // present but undecodable. retryAfter() therefore rejects a garbled header instead of ignoring
    // it.
    return percentDecoded(*joined).value_or(QString());
}

std::optional<qint64> APIResponseReader::retryAfter() const
{
    const auto text = headerText(m_response.headerFields, retryAfterName);
    if (!text)
        return std::nullopt;
    QStringView digits(*text);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    // Just ASCII digits after one optional sign: "+", "1.5" and an HTTP date all end in the throw
    // below.
    const bool allDigits = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (allDigits) {
        // Accumulated as a negative number so that the lowest value fits too.
        qint64 value = 0;
        bool overflow = false;
        for (QChar c : digits) {
            const int digit = c.unicode() - u'0';
            // Tests before multiplying, as signed overflow is undefined. At -922337203685477580 a
            // further 8 still fits and gives the minimum, while a 9 is refused.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
                overflow = true;
                break;
            }
            value = value * 10 - digit;
        }
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (!overflow && (negative || value != std::numeric_limits<qint64>::min()))
            return negative ? value : -value;
    }
    throw headerFailure(retryAfterName, "Retry-After must be a whole number of seconds.");
}

bool APIResponseReader::acceptsAsJson(const std::optional<QByteArray>& contentType)
{
    if (!contentType)
        return true;
    const QList<QByteArray> pieces = contentType->split(';');
    QByteArray first;
    // Takes the first non-empty piece, which drops parameters such as "; charset=utf-8".
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty()) {
            first = piece.trimmed();
            break;
        }
    }
    QList<QByteArray> parts = first.split('/');
    parts.removeIf([](const QByteArray& part) { return part.isEmpty(); });
    if (parts.size() != 2)
        return true; // not a media type: read as if absent
    const QByteArray type = parts[0].toLower();
    const QByteArray subtype = parts[1].toLower();
    if (type == "*" && subtype != "*")
        return true; // not a media type either
    if (subtype == "*")
        return true; // a wildcard
    return type == "application" && subtype == "json";
}

void APIResponseReader::requireJsonBody() const
{
    // The type is checked first, so a response with both faults reports unexpectedContentType.
    if (!acceptsAsJson(m_response.headerFields.joinedValue("Content-Type")))
        throw readingFailure(ClientError::Code::unexpectedContentType, {}, {});
    if (!m_response.body)
        throw readingFailure(ClientError::Code::missingResponseBody, {}, {});
}

// Uses the body without checking that there is one, so requireJsonBody() has to come first.
JsonDecoder APIResponseReader::decoder() const
{
    // The transport has already bounded the body while it arrived.
    return JsonReader::read(
        m_response.body->bytes(), std::numeric_limits<qsizetype>::max(), m_configuration.decodingOptions());
}

ClientError APIResponseReader::readingFailure(
    ClientError::Code code, JsonCodingPath codingPath, std::exception_ptr underlyingError)
{
    return ClientError(QString(), code, std::nullopt, std::move(codingPath), std::move(underlyingError));
}

ClientError APIResponseReader::headerFailure(QByteArrayView name, const char* description)
{
    // The header's name serves as the coding path, in both the ClientError and the decoding error
    // inside it.
    const JsonCodingPath path { JsonCodingKey::key(QString::fromLatin1(name)) };
    return readingFailure(ClientError::Code::headerDecodingFailed, path,
        std::make_exception_ptr(JsonDecodingError(
            JsonDecodingError::Code::dataCorrupted, path, QString::fromLatin1(description))));
}

} // namespace vantro
