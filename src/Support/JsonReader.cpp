#include "Support/JsonReader.h"

#include "Support/JsonNode.h"

#include <QSet>
#include <QStringDecoder>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantro {

using Code = JsonDecodingError::Code;

namespace {

// Deeper documents are refused: nothing the application reads nests like this, and the
// values built here are taken apart recursively.
constexpr std::size_t maximumDepth = 1024;

// A number as its text writes it: value = (negative ? -1 : 1) × digits × 10^exponent, with
// neither leading nor trailing zeros among the digits (none at all for zero).
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    qint64 exponent = 0;

    // The power of ten of the first significant digit (1.5e3 → 3, 0.05 → -2); 0 for zero.
    qint64 leadingPower() const
    {
        return digits.empty() ? 0 : exponent + static_cast<qint64>(digits.size()) - 1;
    }
};

// The parts of a number's text, which the parser has checked against the grammar.
DecimalNumber decimalOf(std::string_view token)
{
    DecimalNumber number;
    std::size_t i = 0;
    number.negative = i < token.size() && token[i] == '-';
    if (number.negative)
        ++i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
        number.digits += token[i++];
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            number.digits += token[i++];
            --number.exponent;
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
        number.exponent += exponentNegative ? -written : written;
    }

    const std::size_t firstNonZero = number.digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        number.digits.clear();
        number.exponent = 0;
        return number;
    }
    number.digits.erase(0, firstNonZero);
    while (number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.exponent;
    }
    return number;
}

// The exact value of a number when it is a whole number in the signed 64-bit range
// (9007199254740993.0 and 3e2 included); nothing for a fraction or a whole number out of range.
std::optional<qint64> wholeValueOf(const DecimalNumber& number)
{
    if (number.digits.empty())
        return qint64 { 0 };
    if (number.exponent < 0)
        return std::nullopt;
    const std::string_view limit = number.negative ? "9223372036854775808" : "9223372036854775807";
    if (static_cast<qint64>(number.digits.size()) + number.exponent > static_cast<qint64>(limit.size()))
        return std::nullopt;
    std::string digits = number.digits;
    digits.append(static_cast<std::size_t>(number.exponent), '0');
    if (digits.size() == limit.size() && digits > limit)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Two's complement: the magnitude 2^63 of the least value negates to itself.
    return static_cast<qint64>(number.negative ? 0 - magnitude : magnitude);
}

enum class NumberReading { read, beyondDoubleRange, notANumber };

// Reads a number's text into `node`: its exact integer when it has one, and its nearest
// double, rounded as strtod rounds (std::from_chars is exact and correctly rounded). A number
// too small for a double reads as zero of its sign, as strtod gives it; one beyond the double
// range is not read. Text outside the number grammar is not a number: the parser checks the
// grammar first, so that does not happen.
NumberReading readNumber(std::string_view text, JsonNode& node)
{
    node.kind = JsonNode::Kind::number;
    const char* const end = text.data() + text.size();

    // Most numbers are short integers: every one of 18 digits or fewer fits in 64 bits, and
    // converting it to a double rounds to nearest as strtod does.
    constexpr std::size_t shortInteger = 18;
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (!digits.empty() && digits.size() <= shortInteger
        && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        qint64 value = 0;
        if (std::from_chars(text.data(), end, value).ptr != end)
            return NumberReading::notANumber;
        node.isInteger = true;
        node.integer = value;
        node.number = value == 0 && negative ? -0.0 : static_cast<double>(value);
        return NumberReading::read;
    }

    const DecimalNumber decimal = decimalOf(text);
    const std::optional<qint64> whole = wholeValueOf(decimal);
    node.isInteger = whole.has_value();
    node.integer = whole.value_or(0);
    const auto [last, error] = std::from_chars(text.data(), end, node.number, std::chars_format::general);
    if (last != end)
        return NumberReading::notANumber;
    if (error == std::errc::result_out_of_range) {
        // Which edge the value passed is told by its size: from_chars leaves the value alone.
        if (decimal.leadingPower() >= 0)
            return NumberReading::beyondDoubleRange;
        node.number = decimal.negative ? -0.0 : 0.0;
    } else if (error != std::errc()) {
        return NumberReading::notANumber;
    }
    return NumberReading::read;
}

// The parser refuses a high surrogate escape without its low one, and refuses raw
// surrogates as ill-formed UTF-8, but writes a lone low surrogate escape out as the three
// bytes of its code unit (ED B0-BF); those are the only way such bytes get in.
bool holdsLoneSurrogate(std::string_view utf8)
{
    for (std::size_t at = utf8.find('\xED'); at != std::string_view::npos; at = utf8.find('\xED', at + 1)) {
        if (at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) >= 0xA0)
            return true;
    }
    return false;
}

// A string or key as the parser gave it, placed in the arena, with what the builder
// refuses in it.
struct Text {
    QStringView view;
    bool holdsNul = false;
    bool holdsLoneSurrogate = false;
};

// Text the parser has checked to be UTF-8, kept exactly in the arena: the conversion keeps
// a U+FEFF at the start, which QString::fromUtf8 would drop as a byte order mark. Most
// texts are ASCII and take one pass.
Text textOf(std::string_view utf8, JsonArena& arena)
{
    Text text;
    if (utf8.empty())
        return text;
    // UTF-8 never takes fewer bytes than UTF-16 takes code units.
    char16_t* out = arena.allocate<char16_t>(utf8.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    for (; i < utf8.size() && bytes[i] < 0x80; ++i) {
        text.holdsNul |= bytes[i] == 0;
        out[i] = bytes[i];
    }
    if (i == utf8.size()) {
        text.view = QStringView(out, static_cast<qsizetype>(i));
        return text;
    }
    const std::string_view rest = utf8.substr(i);
    text.holdsNul |= rest.find('\0') != std::string_view::npos;
    text.holdsLoneSurrogate = holdsLoneSurrogate(rest);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(
        reinterpret_cast<QChar*>(out), QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    text.view = QStringView(out, end - reinterpret_cast<QChar*>(out));
    return text;
}

// A refusal found while building: where it lies and what it is.
struct Refusal {
    JsonCodingPath codingPath;
    QString description;
};

JsonNode scalar(JsonNode::Kind kind)
{
    JsonNode node;
    node.kind = kind;
    return node;
}

// Objects with more members than this get a sorted index for lookups and a set for the
// repeated-key check; smaller ones are searched member by member, which is faster for them.
constexpr std::size_t linearSearchLimit = 16;
// Room made up front for the open containers and their values: the bodies read here
// mostly stay within it.
constexpr std::size_t typicalDepth = 8;
constexpr std::size_t typicalValueCount = 32;

// Gives the values a node holds their parent, once the node has its final place.
void adopt(JsonNode& node)
{
    for (std::uint32_t i = 0; i < node.childCount; ++i)
        node.children[i].parent = &node;
}

// Builds the document from RapidJSON's SAX events. The parser does the RFC 8259 grammar
// (no leading zeros, ".5", "1.", unknown escapes, raw control characters, ill-formed
// UTF-8, comments, trailing commas, trailing text); this adds what RFC 8259 leaves open and
// the application does not take: a key twice in one object (the second would silently
// win), the character U+0000 (it ends text in C interfaces the text reaches), a low
// surrogate escape with no high one before it, and nesting deeper than maximumDepth.
// Numbers arrive as their text and are read by readNumber: integers keep all 64 bits.
//
// The values of the open containers wait on one stack, in document order; when a
// container closes, its values move to one run in the arena, and the values they hold
// learn their parent's place there.
class DocumentBuilder final {
public:
    using Ch = char;

    DocumentBuilder(JsonArena& arena, const rapidjson::MemoryStream& input)
        : m_arena(arena)
        , m_input(input)
    {
        m_open.reserve(typicalDepth);
        m_values.reserve(typicalValueCount);
    }

    std::optional<JsonNode> root;
    std::optional<Refusal> refusal;
    std::optional<std::pair<QString, std::size_t>> notJson; // why, and near which byte

    bool Null() { return addValue(scalar(JsonNode::Kind::null)); }
    bool Bool(bool value)
    {
        JsonNode node = scalar(JsonNode::Kind::boolean);
        node.boolean = value;
        return addValue(node);
    }
    // The parser hands every number over as its text (the reader asks for raw numbers):
    // its own conversions are never run, so these never come.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool)
    {
        JsonNode node;
        switch (readNumber(std::string_view(text, length), node)) {
        case NumberReading::read:
            return addValue(node);
        case NumberReading::beyondDoubleRange:
            return refuseNumberOutOfRange();
        case NumberReading::notANumber:
            break;
        }
        notJson = std::make_pair(QStringLiteral("unexpected or malformed text"), m_input.Tell());
        return false;
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool)
    {
        const Text read = textOf(std::string_view(text, length), m_arena);
        if (read.holdsNul)
            return refuse(valuePath(), QStringLiteral("The string holds the character U+0000."));
        if (read.holdsLoneSurrogate)
            return refuseNotJson();
        JsonNode node = scalar(JsonNode::Kind::string);
        node.text = read.view;
        return addValue(node);
    }
    bool StartObject() { return open(JsonNode::Kind::object); }
    bool Key(const Ch* text, rapidjson::SizeType length, bool)
    {
        const Text read = textOf(std::string_view(text, length), m_arena);
        if (read.holdsLoneSurrogate)
            return refuseNotJson();
        Open& container = m_open.back();
        container.key = read.view;
        if (read.holdsNul)
            return refuse(valuePath(), QStringLiteral("The key holds the character U+0000."));
        if (isRepeated(container))
            return refuse(valuePath(), QStringLiteral("The object holds this key more than once."));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonNode::Kind::array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // A number beyond the double range: a value the grammar allows, refused where it stands.
    bool refuseNumberOutOfRange()
    {
        return refuse(valuePath(), QStringLiteral("The number is beyond the range of a double."));
    }

private:
    // A container being built.
    struct Open {
        JsonNode::Kind kind;
        std::size_t firstValue; // where its values start on the stack
        QStringView key; // the key just read, in an object
        QSet<QStringView> keys; // the keys so far, once the object is past linearSearchLimit
    };

    std::size_t valueCount(const Open& container) const { return m_values.size() - container.firstValue; }

    bool isRepeated(Open& container)
    {
        const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(container.firstValue);
        if (valueCount(container) < linearSearchLimit) {
            return std::any_of(first, m_values.end(),
                [&container](const JsonNode& member) { return sameText(member.key, container.key); });
        }
        if (container.keys.isEmpty()) {
            for (auto member = first; member != m_values.end(); ++member)
                container.keys.insert(member->key);
        }
        if (container.keys.contains(container.key))
            return true;
        container.keys.insert(container.key);
        return false;
    }

    bool open(JsonNode::Kind kind)
    {
        if (m_open.size() >= maximumDepth)
            return refuse(
                valuePath(), QStringLiteral("The value nests deeper than %1 levels.").arg(maximumDepth));
        m_open.push_back(Open { kind, m_values.size(), {}, {} });
        return true;
    }

    bool close()
    {
        const Open& container = m_open.back();
        const std::size_t count = valueCount(container);
        JsonNode node = scalar(container.kind);
        node.childCount = static_cast<std::uint32_t>(count);
        if (count > 0) {
            JsonNode* children = m_arena.allocate<JsonNode>(count);
            std::uninitialized_copy(m_values.begin() + static_cast<std::ptrdiff_t>(container.firstValue),
                m_values.end(), children);
            for (std::size_t i = 0; i < count; ++i)
                adopt(children[i]);
            node.children = children;
        }
        if (node.kind == JsonNode::Kind::object && count > linearSearchLimit) {
            std::uint32_t* order = m_arena.allocate<std::uint32_t>(count);
            for (std::uint32_t i = 0; i < count; ++i)
                order[i] = i;
            std::sort(order, order + count, [&node](std::uint32_t a, std::uint32_t b) {
                return node.children[a].key < node.children[b].key;
            });
            node.membersByKey = order;
        }
        m_values.resize(container.firstValue);
        m_open.pop_back();
        return addValue(node);
    }

    bool addValue(JsonNode value)
    {
        if (m_open.empty()) {
            root = value;
            return true;
        }
        const Open& container = m_open.back();
        if (container.kind == JsonNode::Kind::object)
            value.key = container.key;
        value.indexInParent = static_cast<std::uint32_t>(valueCount(container));
        m_values.push_back(value);
        return true;
    }

    bool refuseNotJson()
    {
        notJson = std::make_pair(QStringLiteral("invalid unicode escape"), m_input.Tell());
        return false;
    }

    // The path of the value being read: the key just read in an object, the next index in
    // an array. Keys come from the data, so they are marked as such.
    JsonCodingPath valuePath() const
    {
        JsonCodingPath path;
        for (std::size_t i = 0; i < m_open.size(); ++i) {
            if (m_open[i].kind == JsonNode::Kind::object) {
                path.append(JsonCodingKey::dataKey(m_open[i].key.toString()));
            } else {
                const std::size_t next = i + 1 < m_open.size() ? m_open[i + 1].firstValue : m_values.size();
                path.append(JsonCodingKey::index(static_cast<qsizetype>(next - m_open[i].firstValue)));
            }
        }
        return path;
    }

    bool refuse(JsonCodingPath path, QString description)
    {
        refusal = Refusal { std::move(path), std::move(description) };
        return false;
    }

    JsonArena& m_arena;
    const rapidjson::MemoryStream& m_input;
    std::vector<Open> m_open; // the containers being built, outermost first
    std::vector<JsonNode> m_values; // the values of the open containers, in document order
};

[[noreturn]] void failNotJson(const QString& reason, std::size_t offset)
{
    throw JsonDecodingError(Code::dataCorrupted, {},
        QStringLiteral("The data is not valid JSON: %1 (near byte %2).").arg(reason).arg(offset));
}

// A fixed reason for each kind of parser error; the parser's own texts are not used.
QString syntaxReason(rapidjson::ParseErrorCode code)
{
    switch (code) {
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
        return QStringLiteral("invalid unicode escape");
    default:
        return QStringLiteral("unexpected or malformed text");
    }
}

} // namespace

JsonDecoder JsonReader::read(QByteArrayView data, qsizetype maxBytes, JsonDecodingOptions options)
{
    if (data.size() > maxBytes) {
        throw JsonDecodingError(Code::dataCorrupted, {},
            QStringLiteral("The JSON text of %1 bytes exceeds the limit of %2 bytes.")
                .arg(data.size())
                .arg(maxBytes));
    }
    // RFC 8259 texts in a network exchange have no byte order mark; it is refused by name.
    if (data.startsWith("\xEF\xBB\xBF"))
        failNotJson(QStringLiteral("a byte order mark"), 0);

    auto document = std::make_shared<JsonDocument>();
    document->options = std::move(options);
    // Exactly the bytes given: the stream reads as NUL past their end.
    rapidjson::MemoryStream input(data.data(), static_cast<std::size_t>(data.size()));
    DocumentBuilder builder(document->arena, input);
    rapidjson::Reader parser;
    // Numbers come as their text and are converted here: the parser's own conversion reads
    // far out of bounds on some texts ("1.0000000000000000001e-330") and gives wrong values
    // for others ("0e42").
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = parser.Parse<flags>(input, builder);
    if (result.Code() == rapidjson::kParseErrorNumberTooBig && !builder.refusal)
        builder.refuseNumberOutOfRange();
    if (builder.refusal)
        throw JsonDecodingError(
            Code::dataCorrupted, builder.refusal->codingPath, builder.refusal->description);
    if (builder.notJson)
        failNotJson(builder.notJson->first, builder.notJson->second);
    if (result.IsError() || !builder.root)
        failNotJson(syntaxReason(result.Code()), result.Offset());
    // The parser takes a NUL byte for the end of its input. Inside a string it refuses one as
    // an unterminated string; a document it accepted can therefore hold one only after its
    // value, where the bytes are not JSON any more.
    if (const qsizetype nul = data.indexOf('\0'); nul >= 0)
        failNotJson(QStringLiteral("a NUL byte"), static_cast<std::size_t>(nul));
    document->root = *builder.root;
    adopt(document->root);
    const JsonNode* root = &document->root;
    return JsonDecoder(std::move(document), root);
}

} // namespace vantro
