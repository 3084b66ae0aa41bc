#include "Support/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vantro {

using Code = JsonDecodingError::Code;

namespace {

using Json = nlohmann::json;

// Deeper documents are refused: nothing the application reads nests like this, and the
// values built here are taken apart recursively.
constexpr std::size_t maximumDepth = 1024;

// What an integer read may see of a number the parser gave as text: the exact value when
// it is a whole number in the signed 64-bit range (9007199254740993.0 and 3e2 included),
// otherwise a stand-in that every integer read refuses (0.5 for a fraction, ±1e19 for a
// whole number out of range). Only integer reads exist, so no caller sees a stand-in.
QJsonValue integerFormOfNumber(std::string_view token)
{
    std::size_t i = 0;
    const bool negative = i < token.size() && token[i] == '-';
    if (negative)
        ++i;
    std::string digits; // integer and fraction digits together
    qint64 exponent = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
        digits += token[i++];
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            digits += token[i++];
            --exponent;
        }
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            exponentNegative = token[i++] == '-';
        // Exponents beyond this bound cannot change the outcome for texts of bounded size.
        constexpr qint64 exponentBound = 1'000'000'000;
        qint64 written = 0;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            written = std::min(written * 10 + (token[i++] - '0'), exponentBound);
        exponent += exponentNegative ? -written : written;
    }

    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return QJsonValue(qint64 { 0 });
    digits.erase(0, firstNonZero);
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0)
        return QJsonValue(0.5);
    const QJsonValue outOfRange(negative ? -1e19 : 1e19);
    const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (static_cast<qint64>(digits.size()) + exponent > static_cast<qint64>(limit.size()))
        return outOfRange;
    digits.append(static_cast<std::size_t>(exponent), '0');
    if (digits.size() == limit.size() && digits > limit)
        return outOfRange;
    if (digits == "9223372036854775808")
        return QJsonValue(std::numeric_limits<qint64>::min());
    const qint64 magnitude = std::stoll(digits);
    return QJsonValue(negative ? -magnitude : magnitude);
}

// Text the parser has checked to be UTF-8, kept exactly: QString::fromUtf8 would drop a
// U+FEFF at the start as a byte order mark.
QString textOf(const std::string& utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// A refusal found while building: where it lies and what it is.
struct Refusal {
    JsonCodingPath codingPath;
    QString description;
};

// Builds the document from nlohmann-json's SAX events. The parser does the RFC 8259
// grammar (no leading zeros, ".5", "1.", unknown escapes, raw control characters,
// ill-formed UTF-8, lone surrogate escapes, trailing text); this adds what RFC 8259 leaves
// open and the application does not take: a key twice in one object (the second would
// silently win), the character U+0000 (it ends text in C interfaces the text reaches),
// and nesting deeper than maximumDepth. Integers keep all 64 bits.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
public:
    std::optional<QJsonValue> root;
    std::optional<Refusal> refusal;
    std::optional<std::pair<std::size_t, int>> syntaxError; // byte position, nlohmann error id

    bool null() override { return addValue(QJsonValue(QJsonValue::Null)); }
    bool boolean(bool value) override { return addValue(QJsonValue(value)); }
    bool number_integer(number_integer_t value) override { return addValue(QJsonValue(qint64 { value })); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<qint64>::max()))
            return addValue(QJsonValue(1e19));
        return addValue(QJsonValue(static_cast<qint64>(value)));
    }
    bool number_float(number_float_t, const string_t& token) override
    {
        return addValue(integerFormOfNumber(token));
    }
    bool string(string_t& value) override
    {
        if (value.find('\0') != std::string::npos)
            return refuse(valuePath(), QStringLiteral("The string holds the character U+0000."));
        return addValue(QJsonValue(textOf(value)));
    }
    bool binary(binary_t&) override { return false; } // not produced by the JSON grammar

    bool start_object(std::size_t) override
    {
        if (!enter())
            return false;
        m_frames.push_back(Frame { true, {}, {}, {}, {} });
        return true;
    }
    bool key(string_t& value) override
    {
        Frame& frame = m_frames.back();
        frame.key = textOf(value);
        if (value.find('\0') != std::string::npos)
            return refuse(valuePath(), QStringLiteral("The key holds the character U+0000."));
        if (frame.keys.contains(frame.key))
            return refuse(valuePath(), QStringLiteral("The object holds this key more than once."));
        frame.keys.insert(frame.key);
        return true;
    }
    bool end_object() override
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return addValue(QJsonValue(std::move(frame.object)));
    }
    bool start_array(std::size_t) override
    {
        if (!enter())
            return false;
        m_frames.push_back(Frame { false, {}, {}, {}, {} });
        return true;
    }
    bool end_array() override
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return addValue(QJsonValue(std::move(frame.array)));
    }

    bool parse_error(
        std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        // Number overflow (406) is a number beyond the double range: a value the grammar
        // allows, refused where it stands like any other number an integer read refuses.
        if (error.id == 406)
            return refuse(
                valuePath(), QStringLiteral("The number is not a whole number in the signed 64-bit range."));
        syntaxError = std::make_pair(position, error.id);
        return false;
    }

private:
    struct Frame {
        bool isObject;
        QJsonObject object;
        QJsonArray array;
        QString key;
        QSet<QString> keys;
    };

    bool enter()
    {
        if (m_frames.size() >= maximumDepth)
            return refuse(
                valuePath(), QStringLiteral("The value nests deeper than %1 levels.").arg(maximumDepth));
        return true;
    }

    bool addValue(QJsonValue value)
    {
        if (m_frames.empty()) {
            root = std::move(value);
            return true;
        }
        Frame& frame = m_frames.back();
        if (frame.isObject)
            frame.object.insert(frame.key, std::move(value));
        else
            frame.array.append(std::move(value));
        return true;
    }

    // The path of the value being read: the key just read in an object, the next index in
    // an array. Keys come from the data, so they are marked as such.
    JsonCodingPath valuePath() const
    {
        JsonCodingPath path;
        for (const Frame& frame : m_frames) {
            if (frame.isObject)
                path.append(JsonCodingKey::dataKey(frame.key));
            else
                path.append(JsonCodingKey::index(frame.array.size()));
        }
        return path;
    }

    bool refuse(JsonCodingPath path, QString description)
    {
        refusal = Refusal { std::move(path), std::move(description) };
        return false;
    }

    std::vector<Frame> m_frames;
};

[[noreturn]] void failNotJson(const QString& reason, std::size_t offset)
{
    throw JsonDecodingError(Code::dataCorrupted, {},
        QStringLiteral("The data is not valid JSON: %1 (near byte %2).").arg(reason).arg(offset));
}

// A fixed reason for each kind of parser error: the parser's own message quotes the text it
// read, which must not reach a description.
QString syntaxReason(int errorId)
{
    switch (errorId) {
    case 101:
        return QStringLiteral("unexpected or malformed text");
    case 102:
    case 103:
        return QStringLiteral("invalid unicode escape");
    default:
        return QStringLiteral("unreadable text");
    }
}

} // namespace

JsonDecoder JsonReader::read(const QByteArray& data, qsizetype maxBytes, JsonDecodingOptions options)
{
    if (data.size() > maxBytes) {
        throw JsonDecodingError(Code::dataCorrupted, {},
            QStringLiteral("The JSON text of %1 bytes exceeds the limit of %2 bytes.")
                .arg(data.size())
                .arg(maxBytes));
    }
    // The parser would skip a byte order mark; RFC 8259 texts in a network exchange have none.
    if (data.startsWith("\xEF\xBB\xBF"))
        failNotJson(QStringLiteral("a byte order mark"), 0);

    DocumentBuilder builder;
    const bool parsed = Json::sax_parse(data.constBegin(), data.constEnd(), &builder,
        nlohmann::detail::input_format_t::json,
        /*strict=*/true, /*ignore_comments=*/false);
    if (builder.refusal)
        throw JsonDecodingError(
            Code::dataCorrupted, builder.refusal->codingPath, builder.refusal->description);
    if (!parsed || !builder.root) {
        const auto [position, errorId] = builder.syntaxError.value_or(std::make_pair(std::size_t { 0 }, 0));
        failNotJson(syntaxReason(errorId), position > 0 ? position - 1 : 0);
    }
    return JsonDecoder(*builder.root, {}, std::make_shared<const JsonDecodingOptions>(std::move(options)));
}

} // namespace vantro
