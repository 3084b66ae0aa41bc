#include "Support/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <optional>

namespace vantro {

using Kind = JsonDecodingError::Kind;

namespace {

struct LexicalFailure {
    QString reason;
    qsizetype offset;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What an integer read may see of a number token: its exact digits when the value is a
// whole number in the signed 64-bit range, otherwise a stand-in that no integer read
// accepts ("0.5" for a fraction, "±1e19" for a whole number out of range).
QByteArray integerFormOfNumber(bool negative, const QByteArray& integerDigits,
    const QByteArray& fractionDigits, bool exponentNegative, const QByteArray& exponentDigits)
{
    QByteArray significand = integerDigits + fractionDigits;
    // Exponents beyond this bound cannot change the outcome for texts of bounded size.
    constexpr qint64 exponentBound = 1'000'000'000;
    qint64 exponent = 0;
    for (const char digit : exponentDigits) {
        exponent = std::min(exponent * 10 + (digit - '0'), exponentBound);
    }
    if (exponentNegative)
        exponent = -exponent;
    exponent -= fractionDigits.size();

    qsizetype firstNonZero = 0;
    while (firstNonZero < significand.size() && significand[firstNonZero] == '0')
        ++firstNonZero;
    significand = significand.mid(firstNonZero);
    if (significand.isEmpty())
        return QByteArrayLiteral("0");
    while (significand.endsWith('0')) {
        significand.chop(1);
        ++exponent;
    }
    if (exponent < 0)
        return QByteArrayLiteral("0.5");

    const QByteArray outOfRange = negative ? QByteArrayLiteral("-1e19") : QByteArrayLiteral("1e19");
    const QByteArray limit
        = negative ? QByteArrayLiteral("9223372036854775808") : QByteArrayLiteral("9223372036854775807");
    if (significand.size() + exponent > limit.size())
        return outOfRange;
    const QByteArray magnitude = significand + QByteArray(static_cast<qsizetype>(exponent), '0');
    if (magnitude.size() == limit.size() && magnitude > limit)
        return outOfRange;
    return negative ? '-' + magnitude : magnitude;
}

// Checks the RFC 8259 rules that QJsonDocument relaxes (it takes ".5", "1.", "\x", raw
// control characters and a byte order mark) and rewrites number tokens into
// their integer form. Structure and literals are left to QJsonDocument.
std::optional<LexicalFailure> prepareForParsing(const QByteArray& text, QByteArray& prepared)
{
    prepared.clear();
    prepared.reserve(text.size() + 2);
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype start = i++;
            for (;;) {
                if (i >= size)
                    return LexicalFailure { QStringLiteral("unterminated string"), start };
                const char s = text[i];
                if (s == '"')
                    break;
                if (static_cast<unsigned char>(s) < 0x20)
                    return LexicalFailure { QStringLiteral("unescaped control character in a string"), i };
                if (s == '\\') {
                    if (i + 1 >= size)
                        return LexicalFailure { QStringLiteral("unterminated string"), start };
                    const char escaped = text[i + 1];
                    if (escaped == 'u') {
                        if (i + 5 >= size || !isHexDigit(text[i + 2]) || !isHexDigit(text[i + 3])
                            || !isHexDigit(text[i + 4]) || !isHexDigit(text[i + 5]))
                            return LexicalFailure { QStringLiteral("invalid unicode escape"), i };
                        i += 6;
                        continue;
                    }
                    if (!QByteArrayView("\"\\/bfnrt").contains(escaped))
                        return LexicalFailure { QStringLiteral("invalid escape sequence"), i };
                    i += 2;
                    continue;
                }
                ++i;
            }
            ++i;
            prepared.append(text.constData() + start, i - start);
            continue;
        }
        if (c == '-' || isDigit(c)) {
            const qsizetype start = i;
            const bool negative = c == '-';
            if (negative)
                ++i;
            const qsizetype integerStart = i;
            if (i < size && text[i] == '0') {
                ++i;
            } else if (i < size && isDigit(text[i])) {
                while (i < size && isDigit(text[i]))
                    ++i;
            } else {
                return LexicalFailure { QStringLiteral("invalid number"), start };
            }
            const QByteArray integerDigits = text.mid(integerStart, i - integerStart);
            QByteArray fractionDigits;
            if (i < size && text[i] == '.') {
                const qsizetype fractionStart = ++i;
                while (i < size && isDigit(text[i]))
                    ++i;
                if (i == fractionStart)
                    return LexicalFailure { QStringLiteral("invalid number"), start };
                fractionDigits = text.mid(fractionStart, i - fractionStart);
            }
            bool exponentNegative = false;
            QByteArray exponentDigits;
            if (i < size && (text[i] == 'e' || text[i] == 'E')) {
                ++i;
                if (i < size && (text[i] == '+' || text[i] == '-'))
                    exponentNegative = text[i++] == '-';
                const qsizetype exponentStart = i;
                while (i < size && isDigit(text[i]))
                    ++i;
                if (i == exponentStart)
                    return LexicalFailure { QStringLiteral("invalid number"), start };
                exponentDigits = text.mid(exponentStart, i - exponentStart);
            }
            if (i < size && (isDigit(text[i]) || text[i] == '.'))
                return LexicalFailure { QStringLiteral("invalid number"), start };
            prepared.append(integerFormOfNumber(
                negative, integerDigits, fractionDigits, exponentNegative, exponentDigits));
            continue;
        }
        // Outside strings and numbers only white space, structure and the letters of
        // true, false and null may appear; QJsonDocument checks how they are arranged.
        if (!QByteArrayView(" \t\n\r{}[]:,truefalsn").contains(c))
            return LexicalFailure { QStringLiteral("unexpected character"), i };
        prepared.append(c);
        ++i;
    }
    return std::nullopt;
}

[[noreturn]] void failNotJson(const QString& reason, qsizetype offset)
{
    throw JsonDecodingError(Kind::dataCorrupted, {},
        QStringLiteral("The data is not valid JSON: %1 (near byte %2).").arg(reason).arg(offset));
}

} // namespace

JsonDecoder JsonReader::read(const QByteArray& data, qsizetype maxBytes, JsonDecodingOptions options)
{
    if (data.size() > maxBytes) {
        throw JsonDecodingError(Kind::dataCorrupted, {},
            QStringLiteral("The JSON text of %1 bytes exceeds the limit of %2 bytes.")
                .arg(data.size())
                .arg(maxBytes));
    }

    QByteArray prepared;
    if (const auto failure = prepareForParsing(data, prepared))
        failNotJson(failure->reason, failure->offset);

    // QJsonDocument only takes an object or an array at the top; wrapping the text in an
    // array lets any single JSON value stand there, and a second value shows as a second
    // element.
    prepared.prepend('[');
    prepared.append(']');
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(prepared, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        failNotJson(parseError.errorString(), std::max<qsizetype>(0, parseError.offset - 1));
    const QJsonArray wrapper = document.array();
    if (wrapper.size() != 1)
        failNotJson(
            wrapper.isEmpty() ? QStringLiteral("no value") : QStringLiteral("more than one value"), 0);

    return JsonDecoder(wrapper.at(0), {}, std::make_shared<const JsonDecodingOptions>(std::move(options)));
}

} // namespace vantro
