#include "Support/JsonWriter.h"
#include "Support/JsonEncodingError.h"
#include "Support/JsonReader.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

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

TEST(JsonWriterTest, LoneSurrogatesAreEscapedNotReplaced)
{
    QString text = QStringLiteral("a");
    text += QChar(0xD83D);
    text += QStringLiteral("b");
    text += QChar(0xDE00);
    EXPECT_EQ(JsonWriter::write(text, {}), QByteArray(R"("a\ud83db\ude00")"));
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

} // namespace
} // namespace vantro
