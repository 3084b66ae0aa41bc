#include "Support/JsonWriter.h"
#include "Support/JsonEncodingError.h"
#include "Support/JsonReader.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <QLocale>

#include <cmath>
#include <limits>

namespace vantro {
namespace {

// Keys whose order differs between UTF-8 bytes and UTF-16 code units: U+FF21 (EF BC A1)
// sorts before U+1F600 (F0 9F 98 80) by bytes, after it (FF21 > D83D) by UTF-16.
const QString fullWidthA = QString(QChar(0xFF21));
const QString grinningFace = QString::fromUcs4(U"\U0001F600");

QJsonObject sampleObject()
{
    QJsonObject inner;
    inner.insert(QStringLiteral("b"), true);
    inner.insert(QStringLiteral("a"), QJsonValue::Null);
    QJsonObject object;
    object.insert(QStringLiteral("z"), QJsonArray { 1, QJsonArray { 2, 3 }, inner });
    object.insert(QStringLiteral("text"), QString::fromUtf8("中文，/path\b\f\n\r\t\x01\x1f\"\\\x7f"));
    object.insert(fullWidthA, 1);
    object.insert(grinningFace, 2);
    object.insert(QStringLiteral("big"), std::numeric_limits<qint64>::max());
    object.insert(QStringLiteral("neg"), std::numeric_limits<qint64>::min());
    object.insert(QStringLiteral("empty"), QJsonObject());
    object.insert(QStringLiteral("none"), QJsonArray());
    object.insert(QStringLiteral("half"), 0.5);
    return object;
}

// clang-format off
const QByteArray goldenEscapedSlashes =
    R"({"big":9223372036854775807,"empty":{},"half":0.5,"neg":-9223372036854775808,"none":[],)"
    R"("text":")" "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C" R"(\/path\b\f\n\r\t\u0001\u001f\"\\)" "\x7f" R"(",)"
    R"("z":[1,[2,3],{"a":null,"b":true}],)"
    "\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\xA1\":1}";
// clang-format on

TEST(JsonWriterTest, CompactGoldenBytesWithEscapedSlashes)
{
    EXPECT_EQ(JsonWriter::write(sampleObject(), { .escapeSlashes = true }), goldenEscapedSlashes);
}

TEST(JsonWriterTest, CompactGoldenBytesWithPlainSlashes)
{
    QByteArray expected = goldenEscapedSlashes;
    expected.replace("\\/path", "/path");
    EXPECT_EQ(JsonWriter::write(sampleObject(), { .escapeSlashes = false }), expected);
}

TEST(JsonWriterTest, PrettyPrintedGoldenBytes)
{
    QJsonObject object;
    object.insert(QStringLiteral("list"),
        QJsonArray { 1, QJsonObject { { QStringLiteral("k"), QStringLiteral("v/w") } } });
    object.insert(QStringLiteral("empty"), QJsonArray());
    object.insert(QStringLiteral("a"), false);
    const QByteArray expected = "{\n"
                                "  \"a\" : false,\n"
                                "  \"empty\" : [],\n"
                                "  \"list\" : [\n"
                                "    1,\n"
                                "    {\n"
                                "      \"k\" : \"v\\/w\"\n"
                                "    }\n"
                                "  ]\n"
                                "}";
    EXPECT_EQ(JsonWriter::write(object, { .escapeSlashes = true, .prettyPrinted = true }), expected);
}

TEST(JsonWriterTest, TextTheReaderWouldRefuseIsNotWritten)
{
    const QString highSurrogate(QChar(0xD83D));
    const QString lowSurrogate(QChar(0xDE00));
    const QString nul(QChar(0));
    for (const QString& text : { QStringLiteral("a") + highSurrogate + QStringLiteral("b") + lowSurrogate,
             highSurrogate, lowSurrogate, lowSurrogate + highSurrogate,
             QStringLiteral("a") + nul + QStringLiteral("b"), nul }) {
        SCOPED_TRACE(text.toUcs4().size());
        EXPECT_THROW(JsonWriter::write(text, {}), JsonEncodingError);
        EXPECT_THROW(JsonWriter::write(QJsonObject { { text, 1 } }, {}), JsonEncodingError);
        EXPECT_THROW(JsonWriter::write(QJsonArray { 1, QJsonObject { { QStringLiteral("k"), text } } }, {}),
            JsonEncodingError);
    }
    // A pair is one character and is written as it is.
    EXPECT_EQ(JsonWriter::write(highSurrogate + lowSurrogate, {}), QByteArray("\"\xF0\x9F\x98\x80\""));
}

// Numbers as each form of value gives them to the writer. A QJsonValue stores every whole
// double as an integer, -0.0 included (the sign is gone before the writer sees it); a value
// built as CBOR keeps the double, and its negative zero is written as one.
TEST(JsonWriterTest, NumberGoldenTexts)
{
    struct Case {
        const char* name;
        QCborValue value;
        QByteArray written;
    };
    const Case cases[] = {
        { "negative zero", QCborValue(-0.0), "-0" },
        { "zero", QCborValue(0.0), "0" },
        { "integer zero", QCborValue(qint64 { 0 }), "0" },
        { "half", QCborValue(0.5), "0.5" },
        { "negative fraction", QCborValue(-1.25), "-1.25" },
        { "whole double", QCborValue(9007199254740992.0), "9007199254740992" },
        { "whole double past 2^53", QCborValue(1e18), "1e+18" },
        { "negative whole double", QCborValue(-3.0), "-3" },
        { "least integer", QCborValue(std::numeric_limits<qint64>::min()), "-9223372036854775808" },
        { "double past the integers", QCborValue(0x1p63), "9223372036854776000" },
        { "large double", QCborValue(1e300), "1e+300" },
        { "smallest double", QCborValue(5e-324), "5e-324" },
        { "tiny negative", QCborValue(-5e-324), "-5e-324" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonWriter::writeCborValue(c.value, {}), c.written);
        EXPECT_EQ(JsonWriter::writeCborValue(QCborArray { c.value }, {}), "[" + c.written + "]");
    }
    // Through a QJsonValue, the same numbers as before; the negative zero has no form there.
    EXPECT_EQ(JsonWriter::write(QJsonArray { -0.0, 0.5, 9007199254740992.0, 1e18, 1e300 }, {}),
        "[0,0.5,9007199254740992,1e+18,1e+300]");

    // The negative zero reads back as itself, and as the integer 0.
    const QByteArray bytes = JsonWriter::writeCborValue(QCborMap { { QStringLiteral("gain"), -0.0 } }, {});
    ASSERT_EQ(bytes, R"({"gain":-0})");
    const JsonKeyedContainer read = JsonReader::read(bytes, bytes.size()).keyedContainer();
    EXPECT_TRUE(std::signbit(read.decodeDouble(QStringLiteral("gain"))));
    EXPECT_EQ(read.decodeInteger(QStringLiteral("gain")), 0);
}

// A value built as CBOR may hold what JSON has no form for; it is refused, never written in a
// form the reader would refuse or read otherwise.
TEST(JsonWriterTest, CborValuesWithoutAJsonFormAreRefused)
{
    // insert() replaces a key; a decoded map keeps a key given twice: {"a": 1, "a": 2}.
    const QCborMap duplicateKeys = QCborValue::fromCbor(QByteArray::fromHex("a2616101616102")).toMap();
    ASSERT_EQ(duplicateKeys.size(), 2);
    const std::pair<const char*, QCborValue> cases[] = {
        { "bytes", QCborValue(QByteArray("raw")) },
        { "a tag", QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("2026-12-17T00:00:00Z")) },
        { "a simple value", QCborValue(QCborSimpleType(40)) },
        { "a number as a key", QCborMap { { 1, QStringLiteral("one") } } },
        { "a key twice", duplicateKeys },
        { "deep inside", QCborArray { 1, QCborMap { { QStringLiteral("k"), QCborValue(QByteArray("raw")) } } } },
        { "not finite", QCborArray { std::numeric_limits<double>::infinity() } },
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(JsonWriter::writeCborValue(value, {}), JsonEncodingError);
    }
    // Undefined is null, as a QJsonValue's is.
    EXPECT_EQ(JsonWriter::writeCborValue(QCborArray { QCborValue(), QCborValue(nullptr) }, {}), "[null,null]");
}

TEST(JsonWriterTest, NonFiniteNumbersAreRefused)
{
    EXPECT_THROW(JsonWriter::write(QJsonArray { std::nan("") }, {}), JsonEncodingError);
    EXPECT_THROW(
        JsonWriter::write(QJsonArray { std::numeric_limits<double>::infinity() }, {}), JsonEncodingError);
}

TEST(JsonWriterTest, WrittenBytesReadBackToTheSameValues)
{
    const QByteArray bytes = JsonWriter::write(sampleObject(), { .escapeSlashes = true });
    const JsonKeyedContainer container = JsonReader::read(bytes, bytes.size()).keyedContainer();
    EXPECT_EQ(container.decodeString(QStringLiteral("text")),
        sampleObject().value(QStringLiteral("text")).toString());
    EXPECT_EQ(container.decodeInteger(QStringLiteral("neg")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(container.decodeInteger(grinningFace), 2);
}

// The exact value of the shortest decimal form the writer gives a whole double ("1e+18",
// "-4578621767419322000"): the text, not the binary value, is what the reader reads.
std::optional<qint64> exactWholeNumber(const QByteArray& text)
{
    const qsizetype e = text.indexOf('e');
    QByteArray mantissa = e < 0 ? text : text.left(e);
    qint64 exponent = e < 0 ? 0 : text.mid(e + 1).toLongLong();
    if (const qsizetype point = mantissa.indexOf('.'); point >= 0) {
        exponent -= mantissa.size() - point - 1;
        mantissa.remove(point, 1);
    }
    if (exponent < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = (mantissa + QByteArray(exponent, '0')).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Checks, through the reader's API, that `read` holds exactly `written`. Numbers: a whole
// number in the 64-bit range (however it was stored) must read as itself and any other
// number must be refused by the integer read; a double must read back as the same double.
void expectReadsBack(const QJsonValue& written, const JsonDecoder& read)
{
    const QString where = jsonCodingPathText(read.codingPath());
    switch (written.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        EXPECT_TRUE(read.isNull()) << where.toStdString();
        return;
    case QJsonValue::Bool:
        EXPECT_EQ(read.decodeBool(), written.toBool()) << where.toStdString();
        return;
    case QJsonValue::Double: {
        const QCborValue number = QCborValue::fromJsonValue(written);
        const double d = written.toDouble();
        // The writer gives the shortest text that reads back as the same double, a zero's
        // sign included.
        if (!number.isInteger())
            EXPECT_EQ(read.decodeDouble(), d) << where.toStdString();
        EXPECT_EQ(std::signbit(read.decodeDouble()), std::signbit(d)) << where.toStdString();
        std::optional<qint64> whole;
        if (number.isInteger())
            whole = number.toInteger();
        else if (std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63)
            whole = exactWholeNumber(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
        if (whole) {
            EXPECT_EQ(read.decodeInteger(), *whole) << where.toStdString();
        } else {
            try {
                read.decodeInteger();
                ADD_FAILURE() << where.toStdString() << ": " << written.toDouble() << " read as an integer";
            } catch (const JsonDecodingError& error) {
                EXPECT_EQ(error.code(), JsonDecodingError::Code::dataCorrupted);
            }
        }
        return;
    }
    case QJsonValue::String:
        EXPECT_EQ(read.decodeString(), written.toString()) << where.toStdString();
        return;
    case QJsonValue::Array: {
        JsonArrayContainer array = read.arrayContainer();
        const QJsonArray elements = written.toArray();
        ASSERT_EQ(array.count(), elements.size()) << where.toStdString();
        for (const QJsonValue& element : elements)
            expectReadsBack(element, array.nextDecoder());
        return;
    }
    case QJsonValue::Object: {
        const JsonKeyedContainer object = read.keyedContainer();
        const QJsonObject members = written.toObject();
        QStringList readKeys = object.allKeys();
        QStringList writtenKeys = members.keys();
        readKeys.sort();
        writtenKeys.sort();
        ASSERT_EQ(readKeys, writtenKeys) << where.toStdString();
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (it.value().isNull())
                EXPECT_FALSE(object.decoderIfPresent(it.key()).has_value());
            else
                expectReadsBack(it.value(), object.decoder(it.key()));
        }
        return;
    }
    }
}

// Random values of every kind the writer takes: text from every plane (escapes, U+FEFF,
// pairs, non-characters; no lone surrogate and no U+0000, which it refuses), integers over
// the whole 64-bit range, fractions, and nesting.
class RandomValues {
public:
    explicit RandomValues(quint32 seed)
        : m_random(seed)
    {
    }

    QString text()
    {
        static const char32_t awkward[]
            = { U'"', U'\\', U'/', U'\b', U'\f', U'\n', U'\r', U'\t', 0x01, 0x1F, 0x7F, 0x80, 0x85, 0xA0,
                  0x2028, 0x2029, 0xFEFF, 0xFFFE, 0xFFFF, 0xFF21, 0x1F600, 0x10FFFF, 0xE000 };
        QString text;
        const int length = m_random.bounded(12);
        for (int i = 0; i < length; ++i) {
            char32_t scalar = 0;
            switch (m_random.bounded(4)) {
            case 0:
                scalar = awkward[m_random.bounded(int(std::size(awkward)))];
                break;
            case 1:
                scalar = 0x20 + m_random.bounded(0x5F);
                break;
            default:
                do {
                    scalar = 1 + m_random.bounded(0x10FFFF);
                } while (scalar >= 0xD800 && scalar <= 0xDFFF);
            }
            text += QString::fromUcs4(&scalar, 1);
        }
        return text;
    }

    QJsonValue value(int depth)
    {
        switch (m_random.bounded(depth > 0 ? 8 : 6)) {
        case 0:
            return QJsonValue(QJsonValue::Null);
        case 1:
            return QJsonValue(m_random.bounded(2) == 1);
        case 2:
            return QJsonValue(static_cast<qint64>(m_random.generate64()));
        case 3: {
            static const qint64 edges[] = { 0, -1, 1, std::numeric_limits<qint64>::max(),
                std::numeric_limits<qint64>::min(), 9007199254740993, -9007199254740993 };
            return QJsonValue(edges[m_random.bounded(int(std::size(edges)))]);
        }
        case 4: {
            const double fraction
                = (m_random.generateDouble() - 0.5) * std::pow(10.0, m_random.bounded(-30, 30));
            return QJsonValue(fraction);
        }
        case 5:
            return QJsonValue(text());
        case 6: {
            QJsonArray array;
            const int size = m_random.bounded(5);
            for (int i = 0; i < size; ++i)
                array.append(value(depth - 1));
            return array;
        }
        default: {
            QJsonObject object;
            const int size = m_random.bounded(5);
            for (int i = 0; i < size; ++i)
                object.insert(text(), value(depth - 1));
            return object;
        }
        }
    }

private:
    QRandomGenerator m_random;
};

TEST(JsonWriterTest, EveryValueWrittenReadsBackExactly)
{
    RandomValues random(20261214);
    std::vector<QJsonValue> values { sampleObject(), QJsonValue(QJsonValue::Null), QJsonValue(false),
        QJsonValue(QString()), QJsonValue(QString(QChar(0xFEFF)) + QStringLiteral("hello")),
        QJsonObject { { QString(QChar(0xFEFF)) + QStringLiteral("type"), QStringLiteral("a") },
            { QStringLiteral("type"), QStringLiteral("b") } },
        QJsonValue(1e300), QJsonValue(-0.0), QJsonValue(5e-324), QJsonValue(9007199254740992.0) };
    for (int i = 0; i < 2000; ++i)
        values.push_back(random.value(4));

    for (const QJsonValue& value : values) {
        for (const JsonWriter::Options options : { JsonWriter::Options { .escapeSlashes = true },
                 JsonWriter::Options { .escapeSlashes = false, .prettyPrinted = true } }) {
            const QByteArray bytes = JsonWriter::write(value, options);
            SCOPED_TRACE(bytes.toStdString());
            try {
                expectReadsBack(value, JsonReader::read(bytes, bytes.size()));
            } catch (const JsonDecodingError& error) {
                ADD_FAILURE() << error.what();
            }
            if (testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace vantro
