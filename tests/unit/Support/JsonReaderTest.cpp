/*
 * Tests the strict JSON reader through a sample schema and through bare documents.
 * JsonReader::read parses bytes under a size limit and gives a JsonDecoder, from which keyed and
 * array containers and typed reads lead down to the values; whatever is refused surfaces as a
 * JsonDecodingError with a code, a coding path and a description. Many tests start from one valid
 * body, change a spot in it and compare code and path. The later tests build their own documents,
 * for objects of many sizes and for numbers checked against strtod.
 */
#include "Support/JsonReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace vantro {
namespace {

using Kind = JsonDecodingError::Code;

// A small schema exercising every kind of field the strict reader offers.
struct Item {
    QString name;
    qint64 count = 0;
    bool operator==(const Item&) const = default;
};

struct Sample {
    QString id;
    qint64 amount = 0;
    bool flag = false;
    std::optional<QString> note;
    std::optional<qint64> retry;
    Item inner;
    std::vector<Item> items;
    // decodeOneOf yields an index from 0 up, so -1 cannot be mistaken for a decoded kind.
    qsizetype kind = -1;
    QDateTime at;
};

Item decodeItem(const JsonDecoder& decoder)
{
    // An array in place of the object, as in "inner":[], fails here with a type mismatch at the
    // path inner.
    const JsonKeyedContainer container = decoder.keyedContainer();
    Item item;
    item.name = container.decodeString(QStringLiteral("name"));
    item.count = container.decodeInteger(QStringLiteral("count"));
    // Comes last, so that a missing or ill-typed declared key is reported before a surplus one.
    container.rejectUndeclaredKeys({ u"name", u"count" });
    return item;
}

// Reads the fields in a fixed order, and the first failure ends the decoding with an exception.
// The order therefore decides which of several faults is reported: with id and amount both
// missing, the error names id. Moving a line can change the expected path of such cases in the
// failure table.
Sample decodeSample(const JsonDecoder& decoder)
{
    // Static storage lets the lambda below use the array without capturing it. The position is the
    // result: accepted gives 0, pending gives 1, and Accepted matches neither because letter case
    // counts.
    static constexpr QStringView kinds[] = { u"accepted", u"pending" };
    const JsonKeyedContainer container = decoder.keyedContainer();
    Sample sample;
    sample.id = container.decodeString(QStringLiteral("id"));
    sample.amount = container.decodeInteger(QStringLiteral("amount"));
    sample.flag = container.decodeBool(QStringLiteral("flag"));
    sample.note = container.decodeStringIfPresent(QStringLiteral("note"));
    sample.retry = container.decodeIntegerIfPresent(QStringLiteral("retry"));
    sample.inner = container.decode(QStringLiteral("inner"), decodeItem);
    // Two levels of decoding: the lambda opens the array and decodeAll runs decodeItem per
    // element, so a bad count in the third one gets the path items[2].count.
    sample.items = container.decode(QStringLiteral("items"),
        [](const JsonDecoder& value) { return value.arrayContainer().decodeAll(decodeItem); });
    sample.kind = container.decode(
        QStringLiteral("kind"), [](const JsonDecoder& value) { return value.decodeOneOf(kinds); });
    // Nothing is stored, since the constant is the one value allowed; 299 throws dataCorrupted and
    // the string "300" throws typeMismatch.
    container.decode(QStringLiteral("version"), [](const JsonDecoder& value) { value.decodeConstant(300); });
    sample.at = container.decodeDate(QStringLiteral("at"));
    // Lists the optional note and retry as well: a key left out here would be refused as
    // undeclared whenever a body holds it.
    container.rejectUndeclaredKeys(
        { u"id", u"amount", u"flag", u"note", u"retry", u"inner", u"items", u"kind", u"version", u"at" });
    return sample;
}

// A valid body with `replacement` spliced in place of the text "%1" of the template.
QByteArray body(const char* replacement)
{
    // %1 is replaced as raw JSON text, so a string needs its own quotes in the argument. The
    // template has no retry key, and inner stands before items; cases built with edited() depend
    // on that order, because "count":1} occurs in both and the first match is the one in inner.
    return QStringLiteral(R"({"id":"a-1","amount":%1,"flag":true,"note":"n","inner":{"name":"x","count":1},)"
                          R"("items":[{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3}],)"
                          R"("kind":"accepted","version":300,"at":"2026-03-01T08:30:00Z"})")
        .arg(QString::fromUtf8(replacement))
        .toUtf8();
}

QByteArray valid(const char* amount = "42")
{
    return body(amount);
}

// Replaces the first occurrence of `from` in a valid body.
QByteArray edited(const char* from, const char* to)
{
    // Works on the body with amount 42. A search text that the template lacks shows up as a
    // failure naming it, so changing the template means checking the cases that search it.
    QByteArray text = valid();
    const qsizetype at = text.indexOf(from);
    EXPECT_GE(at, 0) << from;
    return text.replace(at, qstrlen(from), to);
}

// The same with replacement bytes that may hold NUL.
QByteArray edited(const char* from, const QByteArray& to)
{
    // The QByteArray carries its own length, whereas a const char* replacement would end at its
    // first NUL; the RawNul case needs its five bytes, quote, a, NUL, b and quote, intact.
    QByteArray text = valid();
    const qsizetype at = text.indexOf(from);
    EXPECT_GE(at, 0) << from;
    return text.replace(at, qstrlen(from), to);
}

Sample read(const QByteArray& text)
{
    // The limit of 1 << 20, or 1,048,576 bytes, is far above the size of these bodies, so the size
    // check plays no part here.
    return decodeSample(JsonReader::read(text, 1 << 20));
}

struct FailureCase {
    const char* name;
    QByteArray text;
    Kind kind;
    // The path as jsonCodingPathText writes it, such as items[2].count; empty when the error is
    // placed at the root or concerns the document as a whole.
    QString path;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct, whose text may hold NUL or invalid UTF-8.
void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class JsonReaderFailureTest : public testing::TestWithParam<FailureCase> { };

// Runs once per row of the table below. Rows with broken syntax expect an empty path, because the
// text is refused before any field is decoded. A repeated key or a number beyond the double range
// is refused by JsonReader::read too, but with the path of the spot.
TEST_P(JsonReaderFailureTest, ReportsKindAndCodingPath)
{
    const FailureCase& row = GetParam();
    try {
        read(row.text);
        FAIL() << "decoded although it should fail: " << row.text.toStdString();
    } catch (const JsonDecodingError& error) {
        EXPECT_STREQ(JsonDecodingError::describe(error.code()), JsonDecodingError::describe(row.kind))
            << error.what();
        EXPECT_EQ(jsonCodingPathText(error.codingPath()), row.path) << error.what();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, JsonReaderFailureTest, testing::Values(
    FailureCase{"RequiredKeyAbsent", edited(R"("amount":42,)", ""), Kind::keyNotFound, "amount"},
    FailureCase{"FirstOfTwoMissingKeysInKeyOrder", edited(R"("id":"a-1","amount":42,)", ""), Kind::keyNotFound, "id"},
    FailureCase{"RequiredKeyNull", edited(R"("id":"a-1")", R"("id":null)"), Kind::valueNotFound, "id"},
    FailureCase{"RequiredObjectNull", edited(R"("inner":{"name":"x","count":1})", R"("inner":null)"), Kind::valueNotFound, "inner"},
    FailureCase{"IntegerWithFraction", valid("1.5"), Kind::dataCorrupted, "amount"},
    FailureCase{"IntegerAsString", valid("\"42\""), Kind::typeMismatch, "amount"},
    FailureCase{"IntegerJustBeyond64Bits", valid("9223372036854775808"), Kind::dataCorrupted, "amount"},
    FailureCase{"NegativeIntegerJustBeyond64Bits", valid("-9223372036854775809"), Kind::dataCorrupted, "amount"},
    FailureCase{"IntegerFarBeyond64Bits", valid("123456789012345678901234567890"), Kind::dataCorrupted, "amount"},
    FailureCase{"IntegerWithHugeExponent", valid("1e400"), Kind::dataCorrupted, "amount"},
    FailureCase{"FractionLostInDoublePrecision", valid("0.99999999999999999999"), Kind::dataCorrupted, "amount"},
    FailureCase{"FractionBeyondDoublePrecision", valid("9007199254740992.5"), Kind::dataCorrupted, "amount"},
    FailureCase{"IntegerAsBoolean", valid("true"), Kind::typeMismatch, "amount"},
    FailureCase{"BooleanAsNumber", edited(R"("flag":true)", R"("flag":1)"), Kind::typeMismatch, "flag"},
    FailureCase{"BooleanAsString", edited(R"("flag":true)", R"("flag":"true")"), Kind::typeMismatch, "flag"},
    FailureCase{"StringAsNumber", edited(R"("id":"a-1")", R"("id":7)"), Kind::typeMismatch, "id"},
    FailureCase{"OptionalPresentWithWrongType", edited(R"("note":"n")", R"("note":5)"), Kind::typeMismatch, "note"},
    FailureCase{"InsideNestedObject", edited(R"("count":1})", R"("count":"1"})"), Kind::typeMismatch, "inner.count"},
    FailureCase{"ArrayWhereObjectExpected", edited(R"("inner":{"name":"x","count":1})", R"("inner":[])"), Kind::typeMismatch, "inner"},
    FailureCase{"UndeclaredKeyInNestedObject", edited(R"("count":1})", R"("count":1,"extra":null})"), Kind::dataCorrupted, "inner.extra"},
    FailureCase{"InsideThirdArrayElement", edited(R"("count":3)", R"("count":1.5)"), Kind::dataCorrupted, "items[2].count"},
    FailureCase{"UndeclaredKeyInThirdArrayElement", edited(R"("count":3)", R"("count":3,"zzz":0)"), Kind::dataCorrupted, "items[2].zzz"},
    FailureCase{"NullThirdArrayElement", edited(R"({"name":"r","count":3})", "null"), Kind::valueNotFound, "items[2]"},
    FailureCase{"ObjectWhereArrayExpected", edited(R"([{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3}])", "{}"), Kind::typeMismatch, "items"},
    FailureCase{"ClosedSetLetterCase", edited(R"("kind":"accepted")", R"("kind":"Accepted")"), Kind::dataCorrupted, "kind"},
    FailureCase{"ClosedSetAsNumber", edited(R"("kind":"accepted")", R"("kind":1)"), Kind::typeMismatch, "kind"},
    FailureCase{"IntegerConstantNearMiss", edited(R"("version":300)", R"("version":299)"), Kind::dataCorrupted, "version"},
    FailureCase{"IntegerConstantAsString", edited(R"("version":300)", R"("version":"300")"), Kind::typeMismatch, "version"},
    FailureCase{"ImpossibleDate", edited("2026-03-01T08:30:00Z", "2026-02-30T08:30:00Z"), Kind::dataCorrupted, "at"},
    FailureCase{"DateWithoutOffset", edited("2026-03-01T08:30:00Z", "2026-03-01T08:30:00"), Kind::dataCorrupted, "at"},
    FailureCase{"ExtraKeyWithNullValue", edited(R"({"id")", R"({"extra":null,"id")"), Kind::dataCorrupted, "extra"},
    FailureCase{"ExtraKeyReportedOnlyAfterDeclaredKeys", edited(R"(,"at":"2026-03-01T08:30:00Z")", R"(,"aaa":null)"), Kind::keyNotFound, "at"},
    FailureCase{"DeclaredKeyFailureBeforeExtraKey", edited(R"({"id":"a-1")", R"({"aaa":1,"id":2)"), Kind::typeMismatch, "id"},
    FailureCase{"FirstUndeclaredKeyBySortOrder", edited(R"({"id")", R"({"zeta":1,"beta":2,"id")"), Kind::dataCorrupted, "beta"},
    FailureCase{"KeyInOtherLetterCase", edited(R"("id":)", R"("Id":)"), Kind::keyNotFound, "id"},
    FailureCase{"RootIsArray", "[]", Kind::typeMismatch, ""},
    FailureCase{"RootIsNull", "null", Kind::valueNotFound, ""},
    FailureCase{"NotJson", "{", Kind::dataCorrupted, ""},
    FailureCase{"Empty", "", Kind::dataCorrupted, ""},
    FailureCase{"TwoValues", "{} {}", Kind::dataCorrupted, ""},
    FailureCase{"TrailingDecimalPoint", valid("1."), Kind::dataCorrupted, ""},
    FailureCase{"LeadingDecimalPoint", valid(".5"), Kind::dataCorrupted, ""},
    FailureCase{"LeadingZero", valid("042"), Kind::dataCorrupted, ""},
    FailureCase{"UnknownEscape", edited(R"("a-1")", R"("a\x1")"), Kind::dataCorrupted, ""},
    FailureCase{"RawControlCharacterInString", edited(R"("a-1")", "\"a\x01" "1\""), Kind::dataCorrupted, ""},
    FailureCase{"ByteOrderMark", "\xEF\xBB\xBF" + valid(), Kind::dataCorrupted, ""},
    FailureCase{"PlusSign", valid("+1"), Kind::dataCorrupted, ""},
    FailureCase{"InvalidUtf8", edited(R"("a-1")", "\"a\xff\""), Kind::dataCorrupted, ""},
    FailureCase{"RawSurrogateInUtf8", edited(R"("a-1")", "\"a\xED\xB8\x80\""), Kind::dataCorrupted, ""},
    FailureCase{"OverlongUtf8", edited(R"("a-1")", "\"a\xC0\xAF\""), Kind::dataCorrupted, ""},
    // What lenient parsers take beyond the grammar.
    FailureCase{"LineComment", edited(R"({"id")", "{// note\n\"id\""), Kind::dataCorrupted, ""},
    FailureCase{"BlockComment", edited(R"({"id")", R"({/* note */"id")"), Kind::dataCorrupted, ""},
    FailureCase{"TrailingCommaInObject", edited(R"("count":1})", R"("count":1,})"), Kind::dataCorrupted, ""},
    FailureCase{"TrailingCommaInArray", edited(R"("count":3}])", R"("count":3},])"), Kind::dataCorrupted, ""},
    FailureCase{"NotANumber", valid("NaN"), Kind::dataCorrupted, ""},
    FailureCase{"Infinity", valid("Infinity"), Kind::dataCorrupted, ""},
    FailureCase{"SingleQuotes", edited(R"("a-1")", "'a-1'"), Kind::dataCorrupted, ""},
    FailureCase{"HexNumber", valid("0x10"), Kind::dataCorrupted, ""},
    // Adjacent numbers are two tokens, never one merged number.
    FailureCase{"AdjacentNumbers", valid("5-0"), Kind::dataCorrupted, ""},
    FailureCase{"ExponentTwice", valid("1e1e1"), Kind::dataCorrupted, ""},
    FailureCase{"NumberAfterExponentNumber", "[1E+2-0]", Kind::dataCorrupted, ""},
    FailureCase{"NumberAfterFraction", valid("1.5.0"), Kind::dataCorrupted, ""},
    FailureCase{"NumbersSeparatedBySpace", valid("4 2"), Kind::dataCorrupted, ""},
    // A key given twice is refused wherever it stands, however it is written.
    FailureCase{"DuplicateKey", edited(R"("id":"a-1")", R"("id":"A","id":"B")"), Kind::dataCorrupted, "id"},
    FailureCase{"DuplicateKeyWithNull", edited(R"("id":"a-1")", R"("id":"A","id":null)"), Kind::dataCorrupted, "id"},
    FailureCase{"DuplicateKeyEscapedOnce", edited(R"("id":"a-1")", R"("id":"A","\u0069d":"B")"), Kind::dataCorrupted, "id"},
    FailureCase{"DuplicateKeyInThirdArrayElement", edited(R"("count":3)", R"("count":3,"count":4)"), Kind::dataCorrupted, "items[2].count"},
    FailureCase{"DuplicateUndeclaredKey", edited(R"({"id")", R"({"x":1,"x":1,"id")"), Kind::dataCorrupted, "x"},
    // A raw U+FEFF is part of the key: the key is not "id".
    FailureCase{"KeyWithLeadingFeff", edited(R"("id":)", "\"\xEF\xBB\xBFid\":"), Kind::keyNotFound, "id"},
    // Escapes that stand for no character, and U+0000.
    FailureCase{"LoneHighSurrogateEscape", edited(R"("a-1")", R"("a\ud83d")"), Kind::dataCorrupted, ""},
    FailureCase{"LoneLowSurrogateEscape", edited(R"("a-1")", R"("\ude00a")"), Kind::dataCorrupted, ""},
    FailureCase{"LoneLowSurrogateEscapeInKey", edited(R"({"id")", R"({"\udc00":1,"id")"), Kind::dataCorrupted, ""},
    FailureCase{"LoneLowSurrogateEscapeAfterAPair", edited(R"("a-1")", R"("\ud83d\ude00\ude00")"), Kind::dataCorrupted, ""},
    FailureCase{"SurrogateEscapesReversed", edited(R"("a-1")", R"("\ude00\ud83d")"), Kind::dataCorrupted, ""},
    FailureCase{"HighSurrogateEscapeBeforeLetter", edited(R"("a-1")", R"("\ud83dx")"), Kind::dataCorrupted, ""},
    FailureCase{"NulEscape", edited(R"("a-1")", R"("a\u0000b")"), Kind::dataCorrupted, "id"},
    FailureCase{"NulEscapeInNestedString", edited(R"("name":"q")", R"("name":"\u0000")"), Kind::dataCorrupted, "items[1].name"},
    FailureCase{"NulEscapeInKey", edited(R"({"id")", R"({"x\u0000":1,"id")"), Kind::dataCorrupted, QString::fromUtf8("x\0", 2)},
    FailureCase{"RawNul", edited(R"("a-1")", QByteArray("\"a\0b\"", 5)), Kind::dataCorrupted, ""},
    // A NUL byte outside a string does not end the text: what follows is still read.
    FailureCase{"TrailingNul", valid() + QByteArray(1, '\0'), Kind::dataCorrupted, ""},
    FailureCase{"NulThenJunk", valid() + QByteArray(1, '\0') + "]]]", Kind::dataCorrupted, ""},
    FailureCase{"NulThenTheBodyAgain", valid() + QByteArray(1, '\0') + valid(), Kind::dataCorrupted, ""},
    FailureCase{"NulsAfterWhiteSpace", valid() + " \n" + QByteArray(3, '\0'), Kind::dataCorrupted, ""},
    FailureCase{"NulBeforeTheBody", QByteArray(1, '\0') + valid(), Kind::dataCorrupted, ""},
    FailureCase{"NulBetweenMembers", edited(R"(,"amount")", QByteArray(",\0\"amount\"", 10)), Kind::dataCorrupted, ""},
    FailureCase{"ArrayThenNulThenBrackets", QByteArray("[1]\0]]]", 7), Kind::dataCorrupted, ""},
    // Beyond the double range: refused where it stands.
    FailureCase{"NegativeNumberBeyondDoubleRange", valid("-1e400"), Kind::dataCorrupted, "amount"}
), [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });
// clang-format on

TEST(JsonReaderTest, ReadsEveryFieldOfAValidBody)
{
    // Baseline for the edited bodies: if the unchanged body did not decode, the failure cases
    // would prove nothing.
    const Sample sample = read(valid());
    EXPECT_EQ(sample.id, QStringLiteral("a-1"));
    EXPECT_EQ(sample.amount, 42);
    EXPECT_TRUE(sample.flag);
    EXPECT_EQ(sample.note, QStringLiteral("n"));
    EXPECT_EQ(sample.retry, std::nullopt);
    EXPECT_EQ(sample.inner, (Item { QStringLiteral("x"), 1 }));
    // Fatal, since items[2] below would read out of bounds in a shorter vector.
    ASSERT_EQ(sample.items.size(), 3u);
    EXPECT_EQ(sample.items[2], (Item { QStringLiteral("r"), 3 }));
    EXPECT_EQ(sample.kind, 0);
    EXPECT_EQ(sample.at, QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC));
}

TEST(JsonReaderTest, OptionalKeyAbsentOrNullGivesNoValue)
{
    EXPECT_EQ(read(edited(R"("note":"n",)", "")).note, std::nullopt);
    EXPECT_EQ(read(edited(R"("note":"n")", R"("note":null)")).note, std::nullopt);
    // Swaps note for retry, so the one edit tests a null retry and still leaves a valid body
    // without note.
    EXPECT_EQ(read(edited(R"("note":"n")", R"("retry":null)")).retry, std::nullopt);
    EXPECT_EQ(read(edited(R"("note":"n")", R"("retry":-3)")).retry, -3);
}

TEST(JsonReaderTest, EmptyArrayAndEmptyStringAreAccepted)
{
    // Two edits in one body: edited() changes id, then replace() empties the items array; the text
    // it looks for has to match the template byte for byte.
    const Sample sample = read(
        edited(R"("id":"a-1")", R"("id":"")")
            .replace(QByteArray(R"([{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3}])"),
                "[]"));
    EXPECT_EQ(sample.id, QString());
    EXPECT_TRUE(sample.items.empty());
}

TEST(JsonReaderTest, IntegersAreExactAcrossTheWhole64BitRange)
{
    // The results must not pass through a double: 2^53 + 1 = 9007199254740993 would come back as
    // 9007199254740992. Exponent and fraction are accepted as long as the value is whole, so
    // 12.5e1 gives 125 while 1.5 is refused in the failure table.
    const std::vector<std::pair<const char*, qint64>> rows = {
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "9007199254740993", 9007199254740993 }, // not representable as a double
        { "9007199254740993.0", 9007199254740993 }, // whole although written with a fraction
        { "3e2", 300 },
        { "300.000", 300 },
        { "12.5e1", 125 },
        { "-0", 0 },
        { "0", 0 },
        { "-17", -17 },
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(read(valid(text)).amount, expected) << text;
}

TEST(JsonReaderTest, StringsAreTakenUnchanged)
{
    const QByteArray text = edited(R"("id":"a-1")", R"("id":" \u4e2d\ud83d\ude00 \"\/\\ \t ")");
    EXPECT_EQ(read(text).id, QString::fromUtf8(" 中😀 \"/\\ \t "));
}

TEST(JsonReaderTest, TextsAreKeptExactlyAndKeysMatchHoweverTheyWereWritten)
{
    // U+FEFF can serve as a byte order mark, which decoders may strip at the start of a text; here
    // it has to stay part of the string or key.
    const QString feff(QChar(0xFEFF));
    const QString grinningFace = QString::fromUcs4(U"\U0001F600");
    const QString fullWidthA(QChar(0xFF21));
    struct Row {
        const char* name;
        QByteArray text;
        QString key;
        QString expected;
    };
    // The rows with two keys pair U+1F600 with U+FF21, whose order differs between UTF-16 units
    // and code points, and write one raw and the other escaped, so lookup has to work for both
    // spellings and in either order.
    const std::vector<Row> rows = {
        { "RawFeffStartsTheString", "{\"t\":\"\xEF\xBB\xBFhello\"}", QStringLiteral("t"),
            feff + QStringLiteral("hello") },
        { "EscapedFeffStartsTheString", R"({"t":"\ufeffhello"})", QStringLiteral("t"),
            feff + QStringLiteral("hello") },
        { "OnlyFeff", "{\"t\":\"\xEF\xBB\xBF\"}", QStringLiteral("t"), feff },
        { "RawFeffStartsTheKey", "{\"\xEF\xBB\xBFtype\":\"v\"}", feff + QStringLiteral("type"),
            QStringLiteral("v") },
        { "EscapedFeffStartsTheKey", R"({"\ufefftype":"v"})", feff + QStringLiteral("type"),
            QStringLiteral("v") },
        { "EscapedPairKeyBesideRawKey", "{\"\\ud83d\\ude00\":\"1\",\"\xEF\xBC\xA1\":\"2\"}", grinningFace,
            QStringLiteral("1") },
        { "RawKeyBesideEscapedPairKey", "{\"\\ud83d\\ude00\":\"1\",\"\xEF\xBC\xA1\":\"2\"}", fullWidthA,
            QStringLiteral("2") },
        { "RawPairKeyBesideEscapedKey", "{\"\xF0\x9F\x98\x80\":\"1\",\"\\uff21\":\"2\"}", grinningFace,
            QStringLiteral("1") },
        { "EscapedKeyBesideRawPairKey", "{\"\xF0\x9F\x98\x80\":\"1\",\"\\uff21\":\"2\"}", fullWidthA,
            QStringLiteral("2") },
        { "NonCharactersAndPrivateUse", "{\"t\":\"\xEF\xBF\xBE\xF4\x8F\xBF\xBF\xEE\x80\x80\"}",
            QStringLiteral("t"), QString::fromUcs4(U"\uFFFE\U0010FFFF\uE000") },
        { "EscapedControlsAndDelete", R"({"t":"\u0001\u001f\u007f\b"})", QStringLiteral("t"),
            QString::fromUtf8("\x01\x1f\x7f\b") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The decoder returned by read() is a temporary, so the container has to stay usable after
        // it is gone.
        const JsonKeyedContainer container = JsonReader::read(row.text, 256).keyedContainer();
        EXPECT_EQ(container.decodeString(row.key), row.expected);
        // The key is found under its exact text and under no other.
        EXPECT_EQ(container.allKeys().count(row.key), 1);
        // Dropping the first character must give an unknown key: type is not found when the
        // document holds U+FEFF followed by type.
        if (row.key.startsWith(feff))
            EXPECT_FALSE(container.contains(row.key.mid(1)));
    }
}

TEST(JsonReaderTest, NestingIsBoundedAt1024Levels)
{
    // nested(3) gives [[[]]], so depth counts the arrays inside one another, the outermost
    // included.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_NO_THROW(JsonReader::read(nested(1024), 1 << 20));
    try {
        JsonReader::read(nested(1025), 1 << 20);
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.code(), Kind::dataCorrupted);
        // The 1025th array is refused, and the path to it runs through the 1024 arrays around it,
        // one index per array.
        EXPECT_EQ(error.codingPath().size(), 1024);
    }
}

TEST(JsonReaderTest, DatesThatCouldNotBeWrittenAgainAreRefused)
{
    // The check applies to the time in UTC, which must stay within the years 1 to 9999.
    // 0001-01-01T00:00:00-00:01 becomes 00:01:00 on the same day and passes, while 00:59:59 at
    // +01:00 falls back into year 0.
    const std::vector<std::pair<const char*, bool>> rows = {
        { "0001-01-01T00:59:59+01:00", false }, // 0000-12-31T23:59:59Z
        { "0001-01-01T00:00:00-00:01", true }, { "0001-01-01T00:00:00Z", true },
        { "9999-12-31T23:59:59+00:01", true },
        { "9999-12-31T23:59:59-00:01", false }, // 10000-01-01T00:00:59Z
    };
    for (const auto& [date, accepted] : rows) {
        SCOPED_TRACE(date);
        const QByteArray text = edited("2026-03-01T08:30:00Z", date);
        if (accepted) {
            EXPECT_NO_THROW(read(text));
            continue;
        }
        try {
            read(text);
            FAIL();
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.code(), Kind::dataCorrupted);
            EXPECT_EQ(jsonCodingPathText(error.codingPath()), QStringLiteral("at"));
        }
    }
}

TEST(JsonReaderTest, UndeclaredKeyFailureGivesTheCount)
{
    try {
        // Three surplus keys: the path names the first in sort order, beta, though zeta comes
        // first in the text, and the description carries the number 3.
        read(edited(R"({"id")", R"({"zeta":1,"beta":null,"gamma":[],"id")"));
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(jsonCodingPathText(error.codingPath()), QStringLiteral("beta"));
        EXPECT_TRUE(error.description().contains(QLatin1String("3"))) << error.what();
    }
}

TEST(JsonReaderTest, UndeclaredKeysSortByCodePoint)
{
    // U+FF21 comes after U+1F600 in UTF-16 code units but before it by code point.
    const QByteArray text = edited(R"({"id")", "{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBC\xA1\":2,\"id\"");
    try {
        read(text);
        FAIL();
    } catch (const JsonDecodingError& error) {
        // Comparing UTF-16 units would rank 0xD83D, the first unit of U+1F600, below 0xFF21 and
        // name the other key.
        EXPECT_EQ(jsonCodingPathText(error.codingPath()), QString(QChar(0xFF21)));
    }
}

TEST(JsonReaderTest, DescriptionsNeverCarryTheValues)
{
    // Values, keys the data chose, and text the parser stopped at stay out of the
    // description and out of what(); the coding path keeps the key for code to look at.
    for (const QByteArray& text : { valid("\"secret-token\""), edited("accepted", "secret-token"),
             edited(R"({"id")", R"({"secret-token":1,"id")"),
             edited(R"({"id")", R"({"secret-token":1,"secret-token":1,"id")"),
             edited(R"({"id")", R"({"secret-token\u0000":1,"id")"), valid("secret-token"),
             valid("1secret-token"), edited(R"("a-1")", R"("secret-token\ud800")") }) {
        SCOPED_TRACE(text.toStdString());
        try {
            read(text);
            FAIL();
        } catch (const JsonDecodingError& error) {
            // Looks for secret rather than the full token, so that a cut-off quotation is caught
            // as well.
            EXPECT_FALSE(error.description().contains(QLatin1String("secret"))) << error.what();
            EXPECT_FALSE(QByteArray(error.what()).contains("secret")) << error.what();
        }
    }
}

TEST(JsonReaderTest, SizeIsBoundBeforeParsing)
{
    const QByteArray text = valid();
    // The limit is inclusive: a body of exactly that many bytes is read, and a limit one byte
    // lower refuses it.
    EXPECT_NO_THROW(decodeSample(JsonReader::read(text, text.size())));
    try {
        JsonReader::read(text, text.size() - 1);
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.code(), Kind::dataCorrupted);
        EXPECT_TRUE(error.codingPath().isEmpty());
    }
}

TEST(JsonReaderTest, ScalarsMayStandAtTheRoot)
{
    EXPECT_EQ(JsonReader::read("\"text\"", 64).decodeString(), QStringLiteral("text"));
    EXPECT_EQ(JsonReader::read(" 7 ", 64).decodeInteger(), 7);
    EXPECT_FALSE(JsonReader::read("false", 64).decodeBool());
    EXPECT_TRUE(JsonReader::read("null", 64).isNull());
}

TEST(JsonReaderTest, ArrayViewReportsExhaustionAtTheNextIndex)
{
    // Not const, because nextDecoder() moves the position on with each call.
    JsonArrayContainer array = JsonReader::read("[1,2]", 64).arrayContainer();
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.nextDecoder().decodeInteger(), 1);
    EXPECT_EQ(array.nextDecoder().decodeInteger(), 2);
    EXPECT_TRUE(array.isAtEnd());
    try {
        array.nextDecoder();
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.code(), Kind::valueNotFound);
        // Elements 0 and 1 are used up, so the error is placed at index 2, the one just past the
        // end.
        EXPECT_EQ(jsonCodingPathText(error.codingPath()), QStringLiteral("[2]"));
    }
}

TEST(JsonReaderTest, ConfiguredDateReaderFailuresArePlacedAtTheValue)
{
    JsonDecodingOptions options;
    options.dateReader = [](const QString& text) -> QDateTime {
        if (text == QLatin1String("now"))
            return QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        // The path is left empty because the date reader sees the text and not its place; the
        // decoding around it has to supply a.u while keeping code and description.
        throw JsonDecodingError(Kind::dataCorrupted, {}, QStringLiteral("not a timestamp"));
    };
    const JsonKeyedContainer container = JsonReader::read(R"({"a":{"t":"now","u":"later"}})", 64, options)
                                             .keyedContainer()
                                             .decoder(QStringLiteral("a"))
                                             .keyedContainer();
    EXPECT_EQ(container.decodeDate(QStringLiteral("t")).date().year(), 2030);
    try {
        container.decodeDate(QStringLiteral("u"));
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.code(), Kind::dataCorrupted);
        EXPECT_EQ(jsonCodingPathText(error.codingPath()), QStringLiteral("a.u"));
        EXPECT_EQ(error.description(), QStringLiteral("not a timestamp"));
    }
}

// Objects of any size: every key is found by its exact text whether the object is searched
// member by member or through its sorted index, the key list is complete and sorted, and a
// repeated key is refused wherever it stands.
TEST(JsonReaderTest, ObjectsOfEverySizeFindEveryKeyAndRefuseRepeatedOnes)
{
    for (const int size : { 1, 15, 16, 17, 40, 300 }) {
        SCOPED_TRACE(size);
        QByteArray text = "{";
        QStringList keys;
        // (i * 7919) % size visits each number below size once, because the prime 7919 shares no
        // factor with any of the sizes. For size 15 the keys run k0, k14, k13 and so on. A size
        // that is a multiple of 7919 would make the keys collide.
        for (int i = 0; i < size; ++i) {
            // Keys in no particular order, some sharing prefixes.
            const QString key = QStringLiteral("k%1").arg((i * 7919) % size);
            keys.append(key);
            text += (i ? "," : "") + ("\"" + key.toUtf8() + "\":" + QByteArray::number(i));
        }
        const QByteArray complete = text + "}";
        const JsonKeyedContainer object = JsonReader::read(complete, complete.size()).keyedContainer();
        // A member's value is its position, so a lookup that lands on a neighbour gives a wrong
        // number.
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(object.decodeInteger(keys[i]), i) << keys[i].toStdString();
        // k is the beginning of each key, and k followed by the size lies one past the highest
        // number, so a search that matches by prefix or runs off the end would show.
        EXPECT_FALSE(object.contains(QStringLiteral("k")));
        EXPECT_FALSE(object.contains(QStringLiteral("k%1").arg(size)));
        QStringList sorted = keys;
        // Sorts as text, not by number: k10 comes before k2. For these ASCII keys that agrees with
        // the order by code point.
        sorted.sort();
        EXPECT_EQ(object.allKeys(), sorted);

        // Repeats the first, middle and last member; with size 1 all three are position 0. The
        // copy is null while the original is a number, so a differing value does not excuse the
        // repeated key.
        for (const int repeated : { 0, size / 2, size - 1 }) {
            const QByteArray twice = text + ",\"" + keys[repeated].toUtf8() + "\":null}";
            try {
                JsonReader::read(twice, twice.size());
                ADD_FAILURE() << "read with " << keys[repeated].toStdString() << " twice";
            } catch (const JsonDecodingError& error) {
                EXPECT_EQ(error.code(), Kind::dataCorrupted);
                EXPECT_EQ(jsonCodingPathText(error.codingPath()), keys[repeated]);
            }
        }
    }
}

// Formats that hold fractions read numbers as doubles: the nearest double of the text, for
// integers and fractions alike; other types and null are refused as for every read.
TEST(JsonReaderTest, DoublesReadAsTheNearestValueOfTheirText)
{
    JsonArrayContainer numbers
        = JsonReader::read(R"([1.5,-0.25,1e300,3,-0.0,9007199254740993,0.1])", 64).arrayContainer();
    // 9007199254740993 lies halfway between 9007199254740992 and 9007199254740994; the tie goes to
    // the one with the even mantissa, the lower.
    const double expected[] = { 1.5, -0.25, 1e300, 3, -0.0, 9007199254740992.0, 0.1 };
    for (const double value : expected)
        EXPECT_EQ(numbers.nextDecoder().decodeDouble(), value);

    JsonArrayContainer others = JsonReader::read(R"(["1.5",null,true])", 64).arrayContainer();
    // Pairs with the array by position: null is reported as a missing value, the string and the
    // boolean as a wrong type, even though the string spells a number.
    const Kind kinds[] = { Kind::typeMismatch, Kind::valueNotFound, Kind::typeMismatch };
    for (const Kind kind : kinds) {
        const JsonDecoder value = others.nextDecoder();
        try {
            value.decodeDouble();
            ADD_FAILURE() << jsonCodingPathText(value.codingPath()).toStdString() << " read as a number";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.code(), kind);
        }
    }
}

// The value the C library's strtod gives a text, read in the C locale whatever the process's.
double strtodValue(const QByteArray& text)
{
    // Static, so the locale is made once and kept to the end of the process. A locale with a
    // decimal comma would stop at the point and read 1.5 as 1.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t {});
    return strtod_l(text.constData(), nullptr, cLocale);
}

// Same bits: tells -0 from 0.
void expectSameDouble(double read, double expected)
{
    // Comparing as doubles would accept -0.0 for 0.0; the hexadecimal output shows a mismatch down
    // to the last bit.
    EXPECT_EQ(std::bit_cast<quint64>(read), std::bit_cast<quint64>(expected))
        << std::hexfloat << read << " instead of " << expected;
}

// Every number either reads as the double strtod gives its text (and, when it is a whole
// number in the signed 64-bit range, as that integer) or is refused where it stands as beyond
// the double range. The texts include ones that made the parser's own conversion read far
// out of bounds or return another value.
TEST(JsonReaderTest, NumbersReadAsStrtodReadsThemOrAreRefusedAsBeyondTheDoubleRange)
{
    // Written in full with no decimals, the largest double has 309 digits. One case appends a 0 to
    // it to get past the range, so the length is checked first.
    const QByteArray maximum = QByteArray::number(std::numeric_limits<double>::max(), 'f', 0);
    ASSERT_EQ(maximum.size(), 309);
    // One text for both reasons: 0.1 is refused because of its fraction, 9223372036854775808
    // because it is one too large.
    const QString notWhole = QStringLiteral("The number is not a whole number in the signed 64-bit range.");
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    constexpr qint64 greatest = std::numeric_limits<qint64>::max();
    // The text; whether it is read; the integer it reads as (none: integer reads refuse it).
    const struct {
        const char* label;
        QByteArray text;
        // False means that JsonReader::read itself throws, before a decoder exists.
        bool read;
        // Set when the exact decimal value is whole and fits: 9007199254740993 is expected in full
        // here although its double is 9007199254740992.
        std::optional<qint64> integer;
    } cases[] = {
        { "tiny with 20 significant digits", "1.0000000000000000001e-330", true, std::nullopt },
        { "tiny with a long fraction", "0." + QByteArray(365, '0') + "7", true, std::nullopt },
        { "409 zeros in a fraction", "0." + QByteArray(409, '0'), true, 0 },
        { "one with 409 zeros in its fraction", "1." + QByteArray(409, '0') + "1", true, std::nullopt },
        { "leading zeros then a tiny exponent", "0.00000000000000000001e-311", true, std::nullopt },
        { "324 zeros then 1", "0." + QByteArray(324, '0') + "1", true, std::nullopt },
        { "negative number too small for a double", "-1e-400", true, std::nullopt },
        { "zero with a positive exponent", "0e42", true, 0 },
        { "zero with a negative exponent", "0e-23", true, 0 },
        { "negative zero", "-0", true, 0 },
        { "negative zero with a fraction", "-0.0", true, 0 },
        { "least subnormal", "4.9406564584124654e-324", true, std::nullopt },
        { "just above half the least subnormal", "2.4703282292062328e-324", true, std::nullopt },
        { "just below half the least subnormal", "2.4703282292062327e-324", true, std::nullopt },
        { "subnormal", "1e-310", true, std::nullopt },
        { "largest subnormal", "2.2250738585072011e-308", true, std::nullopt },
        { "least normal", "2.2250738585072014e-308", true, std::nullopt },
        { "largest double", "1.7976931348623157e308", true, std::nullopt },
        { "rounds down to the largest double", "1.7976931348623158e308", true, std::nullopt },
        { "largest double written whole", maximum, true, std::nullopt },
        { "largest double written whole, negative", "-" + maximum, true, std::nullopt },
        { "halfway between two doubles", "9007199254740993", true, 9007199254740993 },
        { "greatest integer", "9223372036854775807", true, greatest },
        { "least integer", "-9223372036854775808", true, least },
        { "least integer with a fraction", "-9223372036854775808.000", true, least },
        { "just past the greatest integer", "9223372036854775808", true, std::nullopt },
        { "integer of 18 digits", "-123456789012345678", true, -123456789012345678 },
        { "whole number written with an exponent", "1.5E+3", true, 1500 },
        { "fraction", "0.1", true, std::nullopt },
        { "calibration level", "-53.33038730917204", true, std::nullopt },
        { "beyond the double range", "1e400", false, std::nullopt },
        { "beyond the double range, negative", "-1e400", false, std::nullopt },
        { "rounds up past the largest double", "1.7976931348623159e308", false, std::nullopt },
        { "largest double written whole, times ten", maximum + "0", false, std::nullopt },
        { "integer of 400 digits", "1" + QByteArray(399, '2'), false, std::nullopt },
        { "written exponent past the range, digits all zero", "0e400", false, std::nullopt },
        { "410 digits before the point, brought back into range by the exponent",
            "1" + QByteArray(409, '0') + "e-398", false, std::nullopt },
    };
    // The range rule looks at the way the number is written: 0e400 is refused though it is zero,
    // and so is 1 followed by 409 zeros and e-398, which equals 1e11. Being too small is no ground
    // for refusal: -1e-400 reads as -0.0, but not as an integer, because its exact value is not
    // whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray document = "[" + c.text + "]";
        if (!c.read) {
            try {
                JsonReader::read(document, document.size());
                ADD_FAILURE() << "read";
            } catch (const JsonDecodingError& error) {
                EXPECT_EQ(error.code(), Kind::dataCorrupted);
                EXPECT_EQ(jsonCodingPathText(error.codingPath()), QStringLiteral("[0]"));
                EXPECT_EQ(error.description(), QStringLiteral("The number is beyond the range of a double."));
            }
            continue;
        }
        const JsonDecoder number = JsonReader::read(document, document.size()).arrayContainer().nextDecoder();
        // decodeDouble() leaves the decoder as it was, so the same number can be read again as an
        // integer below.
        expectSameDouble(number.decodeDouble(), strtodValue(c.text));
        if (c.integer) {
            EXPECT_EQ(number.decodeInteger(), *c.integer);
            continue;
        }
        try {
            number.decodeInteger();
            ADD_FAILURE() << "read as an integer";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.code(), Kind::dataCorrupted);
            EXPECT_EQ(error.description(), notWhole);
        }
    }
}

// Numbers in every form a writer gives them, and random digit strings at every scale the
// double range holds, subnormals and underflow included: each reads as strtod reads it.
TEST(JsonReaderTest, DoublesOfEveryScaleReadAsStrtodReadsThem)
{
    // The fixed seed and the standard's exact definition of this generator give the same random
    // numbers in each run, so a failing text can be reproduced. Adding or moving a call to
    // random() changes the texts after it.
    std::mt19937_64 random(20261215);
    std::vector<QByteArray> texts;
    char buffer[64];
    for (int i = 0; i < 3000; ++i) {
        // Random bits spread the exponent evenly, which reaches subnormals and huge values alike;
        // infinities and NaN are drawn again, since JSON has no way to write them.
        double value = 0;
        do
            value = std::bit_cast<double>(random());
        while (!std::isfinite(value));
        // The shortest text that reads back as the same double, at most 24 characters long.
        // to_chars writes no NUL, so the length comes from the returned pointer.
        const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
        texts.emplace_back(buffer, shortest.ptr - buffer);
        // 17 significant digits are enough to identify a double; the form below gives 26, more
        // than the value needs, which puts the rounding of long texts to the test.
        texts.emplace_back(QByteArray::number(value, 'g', 17));
        texts.emplace_back(QByteArray::number(value, 'e', 25));
        // Levels and times as a calibration profile holds them.
        const double level = -120.0 * static_cast<double>(random() % 1'000'000) / 1'000'000.0;
        texts.emplace_back(QByteArray::number(level, 'g', 17));
        texts.emplace_back(QByteArray::number(level, 'f', 3));
        texts.emplace_back(
            QByteArray::number(static_cast<double>(random() % 2'000'000'000) / 1000.0, 'f', 3));
        // Up to 40 significant digits, scaled from far below the least subnormal to the top
        // of the range.
        QByteArray digits = QByteArray::number(1 + random() % 9);
        for (std::uint64_t extra = random() % 40; extra > 0; --extra)
            digits += static_cast<char>('0' + random() % 10);
        // Subtracting the digit count fixes the magnitude whatever the length: the first digit
        // stands for a power of ten from -361 to 298. With one digit and a remainder of 0 the text
        // is like 5e-361, which rounds to zero.
        const int exponent = -360 + static_cast<int>(random() % 660) - static_cast<int>(digits.size());
        const QByteArray scaled = (random() % 2 ? "-" : "") + digits + "e" + QByteArray::number(exponent);
        // The texts share one document, and a single number beyond the range would make the reader
        // refuse it as a whole, so such a text must not get in.
        if (std::isfinite(strtodValue(scaled)))
            texts.push_back(scaled);
    }
    // Joined in the order of texts, so the loop below can pair a text with the next element.
    const QByteArray document = "[" + QByteArrayList(texts.begin(), texts.end()).join(',') + "]";
    JsonArrayContainer numbers = JsonReader::read(document, document.size()).arrayContainer();
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // A mismatch is reported without stopping, and nextDecoder() has moved on by then, so the
        // later pairs stay in step.
        expectSameDouble(numbers.nextDecoder().decodeDouble(), strtodValue(text));
    }
}

} // namespace
} // namespace vantro
