/*
 * Pins down the Markdown form of the dictionary by encoding entries, decoding handwritten bytes,
 * and doing one after the other. Reading has two levels of strictness: a fault in the frame (size,
 * UTF-8, schema line, table header) throws an error for the whole file, while an unusable row is
 * skipped and counted. Writing is strict throughout, and one bad entry refuses the list. Most
 * tests run a table of labelled cases through one codec, with codecError turning a thrown error
 * into a value that can be compared.
 */
#include "Dictionary/DictionaryMarkdownCodec.h"
#include "Dictionary/DictionaryMarkdownError.h"

#include "DictionaryTestSupport.h"

#include <gtest/gtest.h>

#include <variant>

namespace vantro {
namespace {

using testing_support::entry;

// The smallest valid file, with a schema line, a header and a separator but no rows. It ends in a
// line break, so tests can append rows directly.
const QByteArray frame
    = "<!-- vantro-dictionary-schema: 1 -->\n\n| wrong | correct | enabled |\n| --- | --- | --- |\n";

// Spells out the fields of an error for failure messages: its text, then code, schema version and
// entry index.
std::string describe(const DictionaryMarkdownError& error)
{
    return std::string(error.what()) + " (" + std::to_string(static_cast<int>(error.code())) + ", "
        + std::to_string(error.schemaVersion()) + ", " + std::to_string(error.index()) + ")";
}

// The codec's error for an operation, or nothing when it succeeds.
template <typename Operation> std::optional<DictionaryMarkdownError> codecError(Operation&& operation)
{
    // Only the codec's own error type is caught. Any other exception escapes and fails the test
    // instead of passing for a codec result.
    try {
        operation();
    } catch (const DictionaryMarkdownError& error) {
        return error;
    }
    return std::nullopt;
}

// Exact scalar-for-scalar equality, stricter than the entries' canonical comparison.
void expectIdentical(const QList<VantroDictionaryEntry>& actual, const QList<VantroDictionaryEntry>& expected)
{
    // The sizes must agree before the loop, which indexes both lists by the length of the first. A
    // mismatch returns from this helper only, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype index = 0; index < actual.size(); ++index) {
        EXPECT_EQ(actual[index].wrong, expected[index].wrong) << "entry " << index;
        EXPECT_EQ(actual[index].correct, expected[index].correct) << "entry " << index;
        EXPECT_EQ(actual[index].isEnabled, expected[index].isEnabled) << "entry " << index;
    }
}

class DictionaryMarkdownCodecTest : public testing::Test {
protected:
    DictionaryMarkdownCodec codec;
};

TEST_F(DictionaryMarkdownCodecTest, WritesTheFixedFrameAndEscapedRows)
{
    // An empty list still gives the whole frame, and reading that frame gives the empty document,
    // so an emptied dictionary stays a valid file.
    EXPECT_EQ(codec.encode({}), frame);
    const VantroDictionaryDocument empty = codec.decode(frame);
    EXPECT_EQ(empty, VantroDictionaryDocument::empty());

    const QByteArray written = codec.encode({
        entry(QStringLiteral("a|b"), QStringLiteral("c\\d")),
        entry(QStringLiteral("x\\"), QStringLiteral("\\|y"), false),
        entry(QStringLiteral("因该"), QStringLiteral("应该")),
    });
    // Each backslash and each bar gets a backslash in front. The term \|y therefore becomes \\\|y:
    // two characters for its backslash, then two for its bar. Other text goes out as plain UTF-8.
    EXPECT_EQ(written,
        frame
            + "| a\\|b | c\\\\d | true |\n| x\\\\ | \\\\\\|y | false |\n| "
              "\xE5\x9B\xA0\xE8\xAF\xA5 | \xE5\xBA\x94\xE8\xAF\xA5 | true |\n");
}

TEST_F(DictionaryMarkdownCodecTest, ReadsBackEveryListItWrites)
{
    // Terms chosen to collide with the syntax: bars and backslashes at the edges of a cell, outer
    // spaces that must not be taken for padding, and comment marks that must stay text because
    // their row begins with a bar.
    const QList<VantroDictionaryEntry> entries {
        entry(QStringLiteral("bar|inside"), QStringLiteral("||")),
        entry(QStringLiteral("back\\slash"), QStringLiteral("\\\\")),
        entry(QStringLiteral("trailing\\"), QStringLiteral("x\\")),
        entry(QStringLiteral("\\|"), QStringLiteral("|\\")),
        entry(QStringLiteral(" leading"), QStringLiteral("trailing ")),
        entry(QStringLiteral("  "), QStringLiteral(" two ")),
        entry(QStringLiteral("\ttab"), QStringLiteral("tab\t")),
        entry(QString::fromUtf16(u"\u3000wide\u3000"), QString::fromUtf16(u"\u00A0nbsp")),
        entry(QStringLiteral("disabled"), QStringLiteral("kept"), false),
        entry(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), QStringLiteral("thumbs")),
        // A term that begins with a combining mark, or has one after a bar or backslash,
        // must not merge with the writer's pad space or escapes.
        entry(QString::fromUtf16(u"\u0301accent"), QString::fromUtf16(u"|\u0301")),
        entry(QString::fromUtf16(u"\\\u0301"), QString::fromUtf16(u"x\u0301 ")),
        entry(QStringLiteral("<!-- not a comment -->"), QStringLiteral("-->")),
    };
    const VantroDictionaryDocument document = codec.decode(codec.encode(entries));
    EXPECT_EQ(document.schemaVersion, 1);
    // Without this count, a row that the reader dropped would show up only as a difference in list
    // size.
    EXPECT_EQ(document.skippedLineCount, 0);
    expectIdentical(document.entries, entries);
}

struct FrameCase {
    const char* label;
    QByteArray bytes;
    std::optional<DictionaryMarkdownError> error; // nothing: the file is accepted
};

TEST_F(DictionaryMarkdownCodecTest, JudgesTheFrameOfTheFile)
{
    // The schema line and the table are kept apart so that cases can omit, replace or reorder
    // them.
    const QByteArray table = "| wrong | correct | enabled |\n| --- | --- | --- |\n| a | b | true |\n";
    const QByteArray schema = "<!-- vantro-dictionary-schema: 1 -->\n";
    using E = DictionaryMarkdownError;
    // The schema is judged before the table: the empty file lacks both and reports the schema. The
    // first line with the schema prefix decides, even if a valid one follows, and it may stand
    // after the table. Its number is a signed 64-bit value: 9223372036854775808 is one too large
    // and counts as no schema, whereas the lowest value parses and is reported as an unsupported
    // version. The header allows free spacing but needs exact lower-case names, and a separator of
    // three dashes per column must be the very next line.
    const FrameCase cases[] = {
        { "written by the codec", schema + "\n" + table, std::nullopt },
        { "byte-order mark", "\xEF\xBB\xBF" + schema + table, std::nullopt },
        { "empty file", QByteArray(), E::missingSchema() },
        { "not UTF-8", schema + table + "| \xC0\xAF | b | true |\n", E::invalidUTF8() },
        { "surrogate in UTF-8", schema + table + "\xED\xA0\x80", E::invalidUTF8() },
        { "no schema", table, E::missingSchema() },
        { "no closing", "<!-- vantro-dictionary-schema: 1\n" + table, E::missingSchema() },
        { "no number", "<!-- vantro-dictionary-schema: -->\n" + table, E::missingSchema() },
        { "text after number", "<!-- vantro-dictionary-schema: 1 beta -->\n" + table, E::missingSchema() },
        { "sign only", "<!-- vantro-dictionary-schema: + -->\n" + table, E::missingSchema() },
        { "beyond 64 bits", "<!-- vantro-dictionary-schema: 9223372036854775808 -->\n" + table,
            E::missingSchema() },
        { "full-width digit", "<!-- vantro-dictionary-schema: \xEF\xBC\x91 -->\n" + table,
            E::missingSchema() },
        { "schema 2", "<!-- vantro-dictionary-schema: 2 -->\n" + table, E::unsupportedSchema(2) },
        { "plus 2", "<!-- vantro-dictionary-schema: +2 -->\n" + table, E::unsupportedSchema(2) },
        { "minus 1", "<!-- vantro-dictionary-schema: -1 -->\n" + table, E::unsupportedSchema(-1) },
        { "lowest 64-bit value", "<!-- vantro-dictionary-schema: -9223372036854775808 -->\n" + table,
            E::unsupportedSchema(std::numeric_limits<qint64>::min()) },
        { "leading zero", "<!-- vantro-dictionary-schema: 01 -->\n" + table, std::nullopt },
        { "no spaces, tabs around", "\t<!-- vantro-dictionary-schema:1-->\t \n" + table, std::nullopt },
        { "schema after the table", table + "<!-- vantro-dictionary-schema: 1 -->\n", std::nullopt },
        { "first schema line decides", "<!-- vantro-dictionary-schema: x -->\n" + schema + table,
            E::missingSchema() },
        { "prefix with a combining mark is no schema line",
            "<!-- vantro-dictionary-schema:\xCC\x81 2 -->\n" + schema + table, std::nullopt },
        { "no header", schema + "| --- | --- | --- |\n", E::invalidStructure() },
        { "header is the last line", schema + "| wrong | correct | enabled |", E::invalidStructure() },
        { "blank line after header", schema + "| wrong | correct | enabled |\n\n| --- | --- | --- |\n",
            E::invalidStructure() },
        { "row after header",
            schema + "| wrong | correct | enabled |\n| a | b | true |\n| --- | --- | --- |\n",
            E::invalidStructure() },
        { "only the first header counts", schema + "| wrong | correct | enabled |\n\n" + table,
            E::invalidStructure() },
        { "CR LF line ends",
            "<!-- vantro-dictionary-schema: 1 -->\r\n| wrong | correct | enabled |\r\n| --- | --- | "
            "--- |\r\n",
            E::invalidStructure() },
        { "compact header", schema + "|wrong|correct|enabled|\n|---|---|---|\n", std::nullopt },
        { "wide header", schema + "  |  wrong\t| correct |\t\tenabled   |\n| ---   |---| --- |\n",
            std::nullopt },
        { "capitalised header", schema + "| Wrong | correct | enabled |\n| --- | --- | --- |\n",
            E::invalidStructure() },
        { "fourth column", schema + "| wrong | correct | enabled | note |\n| --- | --- | --- | --- |\n",
            E::invalidStructure() },
        { "alignment colons", schema + "| wrong | correct | enabled |\n| :--- | --- | --- |\n",
            E::invalidStructure() },
        { "four dashes", schema + "| wrong | correct | enabled |\n| ---- | --- | --- |\n",
            E::invalidStructure() },
        { "two dashes", schema + "| wrong | correct | enabled |\n| -- | --- | --- |\n",
            E::invalidStructure() },
        { "notes before the table", "# Dictionary\n\nSome notes.\n" + schema + "\n" + table, std::nullopt },
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<DictionaryMarkdownError> error = codecError([&] { codec.decode(c.bytes); });
        // Both sides must agree on whether there is an error, or the comparison below would
        // dereference an empty optional. The message shows what the codec reported.
        ASSERT_EQ(error.has_value(), c.error.has_value()) << (error ? describe(*error) : "accepted");
        if (error) {
            EXPECT_TRUE(*error == *c.error) << describe(*error);
        }
    }
}

TEST_F(DictionaryMarkdownCodecTest, ReadsAFileWithAByteOrderMarkLikeOneWithout)
{
    const QByteArray file = codec.encode({ entry(QStringLiteral("a"), QStringLiteral("b")) });
    // Compares whole documents, so the mark may neither change an entry nor add to the skipped
    // count.
    EXPECT_EQ(codec.decode("\xEF\xBB\xBF" + file), codec.decode(file));
}

TEST_F(DictionaryMarkdownCodecTest, LimitsTheFileToOneMebibyte)
{
    const QByteArray base = frame + "| a | b | true |\n";
    // Fills up to the wanted size with line breaks. Blank lines are neither entries nor skipped
    // rows, so only the size varies. The size must not be below that of base.
    auto padded = [&](qsizetype size) { return base + QByteArray(size - base.size(), '\n'); };

    // The limit is inclusive: a file of exactly this many bytes is read, and one byte more is
    // refused.
    const VantroDictionaryDocument exact = codec.decode(padded(DictionaryMarkdownCodec::maximumFileBytes));
    EXPECT_EQ(exact.entries.size(), 1);
    std::optional<DictionaryMarkdownError> error
        = codecError([&] { codec.decode(padded(DictionaryMarkdownCodec::maximumFileBytes + 1)); });
    EXPECT_TRUE(error == DictionaryMarkdownError::oversizedFile());
    // The size is judged before anything else, the byte-order mark included.
    error = codecError(
        [&] { codec.decode(QByteArray(DictionaryMarkdownCodec::maximumFileBytes + 1, '\xFF')); });
    // The byte 0xFF never occurs in UTF-8, so a check of the encoding before the size would have
    // reported invalid UTF-8 here.
    EXPECT_TRUE(error == DictionaryMarkdownError::oversizedFile());
    error = codecError(
        [&] { codec.decode("\xEF\xBB\xBF" + padded(DictionaryMarkdownCodec::maximumFileBytes - 2)); });
    // The mark takes three bytes, so three plus the limit minus two is one byte over. Without the
    // mark the same file would fit.
    EXPECT_TRUE(error == DictionaryMarkdownError::oversizedFile());
}

// One row, judged alone behind a valid frame.
struct RowCase {
    const char* label;
    QByteArray row;
    std::optional<VantroDictionaryEntry> accepted; // nothing: skipped and counted
};

TEST_F(DictionaryMarkdownCodecTest, SkipsAndCountsUnusableRows)
{
    const QByteArray long101(101, 'a');
    // Cells lose at most one space on each side and no tabs, so two spaces around a term leave one
    // in it, and a flag with two spaces in front is no longer the word true. An escaped bar
    // belongs to its cell: in the row with the escaped closing bar, c and the flag run together,
    // leaving two cells instead of three. A backslash before any other character stays as it is.
    // Terms that are equal, even only canonically, make a row unusable.
    const RowCase cases[] = {
        { "plain", "| a | b | true |", entry(QStringLiteral("a"), QStringLiteral("b")) },
        { "disabled", "| a | b | false |", entry(QStringLiteral("a"), QStringLiteral("b"), false) },
        { "no pad spaces", "|a|b|true|", entry(QStringLiteral("a"), QStringLiteral("b")) },
        { "one pad removed each side", "|  a  |\tb\t| true |",
            entry(QStringLiteral(" a "), QStringLiteral("\tb\t")) },
        { "indented line", " \t| a | b | true |\t ", entry(QStringLiteral("a"), QStringLiteral("b")) },
        { "escaped bar", "| a \\| b | c | true |", entry(QStringLiteral("a | b"), QStringLiteral("c")) },
        { "unknown escape keeps backslash", "| a\\b | c | true |",
            entry(QStringLiteral("a\\b"), QStringLiteral("c")) },
        { "escaped closing bar", "| a | c\\| true |", std::nullopt },
        { "four cells", "| a | b | c | true |", std::nullopt },
        { "two cells", "| a | true |", std::nullopt },
        { "no closing bar", "| a | b | true", std::nullopt },
        { "not a table line", "a | b | true", std::nullopt },
        { "capitalised flag", "| a | b | True |", std::nullopt },
        { "flag as digit", "| a | b | 1 |", std::nullopt },
        { "flag word", "| a | b | yes |", std::nullopt },
        { "flag with two pad spaces", "| a | b |  true |", std::nullopt },
        { "equal terms", "| same | same | true |", std::nullopt },
        { "canonically equal terms", "| caf\xC3\xA9 | cafe\xCC\x81 | true |", std::nullopt },
        { "empty wrong", "| | b | true |", std::nullopt },
        { "term too long", "| " + long101 + " | b | true |", std::nullopt },
        { "lone bar", "|", std::nullopt },
        { "two bars", "||", std::nullopt },
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row gets a file of its own, so the count below is exactly one or zero.
        const VantroDictionaryDocument document = codec.decode(frame + c.row + "\n");
        if (c.accepted) {
            EXPECT_EQ(document.skippedLineCount, 0);
            expectIdentical(document.entries, { *c.accepted });
        } else {
            // A bad row must not throw: the rest of a handwritten file stays usable, and the count
            // tells that something was left out.
            EXPECT_EQ(document.skippedLineCount, 1);
            EXPECT_TRUE(document.entries.isEmpty());
        }
    }
}

TEST_F(DictionaryMarkdownCodecTest, KeepsTheFirstRowOfATermAndIgnoresCommentsAndBlankLines)
{
    // A disabled row still claims its term, so the second teh is dropped. A row with a bad flag
    // claims nothing, so the next row for the same accented word is accepted. The decomposed
    // spelling after it is canonically the same term and is dropped.
    const QByteArray file = frame
        + "| teh | the | false |\n"
          "\n"
          "   \t\n"
          "<!-- a note -->\n"
          "| teh | then | true |\n"
          "| caf\xC3\xA9 | one |  true |\n"
          "| caf\xC3\xA9 | one | true |\n"
          "| cafe\xCC\x81 | two | true |\n"
          "<!--\xCC\x81 not a comment\n"
          "| x | y | true |\n";
    const VantroDictionaryDocument document = codec.decode(file);
    expectIdentical(document.entries,
        { entry(QStringLiteral("teh"), QStringLiteral("the"), false),
            entry(QString::fromUtf16(u"caf\u00E9"), QStringLiteral("one")),
            entry(QStringLiteral("x"), QStringLiteral("y")) });
    // The four are the second teh, the flag with two spaces, the decomposed duplicate, and the
    // line whose opening mark is altered by a combining accent. The two blank lines and the real
    // comment are not counted.
    EXPECT_EQ(document.skippedLineCount, 4);
}

TEST_F(DictionaryMarkdownCodecTest, AcceptsAtMostAThousandEntries)
{
    QByteArray file = frame;
    // Rows w0 to w1004, all valid and distinct, so only the maximum can stop any of them.
    for (int index = 0; index < 1005; ++index) {
        file += "| w" + QByteArray::number(index) + " | c | true |\n";
    }
    file += "| broken |\n";
    const VantroDictionaryDocument document = codec.decode(file);
    ASSERT_EQ(document.entries.size(), 1000);
    EXPECT_EQ(document.entries.last().wrong, QStringLiteral("w999"));
    // Five valid rows past the thousandth, w1000 to w1004, plus the broken one. Reading goes on
    // after the list is full, so later lines are still counted.
    EXPECT_EQ(document.skippedLineCount, 6);
}

// A list that encode must refuse, with the exact error, including its index where it has one.
struct EncodeErrorCase {
    const char* label;
    QList<VantroDictionaryEntry> entries;
    DictionaryMarkdownError error;
};

TEST_F(DictionaryMarkdownCodecTest, RefusesListsTheReaderWouldNotGiveBack)
{
    // 1001 entries with an empty one at index 3. The expected error is the one about the count, so
    // the count is checked before any entry.
    QList<VantroDictionaryEntry> tooMany;
    for (int index = 0; index < 1001; ++index) {
        tooMany.append(index == 3 ? entry(QString(), QString())
                                  : entry(QStringLiteral("w%1").arg(index), QStringLiteral("c")));
    }
    // 1000 valid rows of about 1.5 KB each: emoji with modifiers take 8 bytes a character.
    QList<VantroDictionaryEntry> huge;
    // 95 emoji of 8 bytes make 760 bytes. A row then takes 764 for the first term, 761 for the
    // second and 15 for bars, spaces, flag and line break: 1540 bytes, or 1,540,000 for a thousand
    // rows, against a limit of 1,048,576.
    const QString wide = QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF").repeated(95);
    for (int index = 0; index < 1000; ++index) {
        // The four-digit number keeps the first terms distinct, so that no duplicate is reported
        // before the size.
        huge.append(entry(
            wide + QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0')), wide + QStringLiteral("c")));
    }
    using E = DictionaryMarkdownError;
    // Indexes start at zero and the first offending entry in list order is reported: an invalid
    // third entry gives 2 although the fifth is a duplicate. A duplicate is reported at its second
    // occurrence, and disabled entries are held to the same rules. A lone surrogate has an error
    // of its own because it cannot be written as UTF-8.
    const EncodeErrorCase cases[] = {
        { "more than 1000 entries", tooMany, E::tooManyEntries() },
        { "third invalid, fifth duplicate",
            { entry(QStringLiteral("a"), QStringLiteral("1")),
                entry(QStringLiteral("b"), QStringLiteral("2")),
                entry(QStringLiteral("c"), QStringLiteral("c")),
                entry(QStringLiteral("d"), QStringLiteral("4")),
                entry(QStringLiteral("a"), QStringLiteral("5")) },
            E::invalidEntry(2) },
        { "duplicate before invalid",
            { entry(QStringLiteral("a"), QStringLiteral("1")),
                entry(QStringLiteral("a"), QStringLiteral("2")),
                entry(QStringLiteral("c"), QStringLiteral("c")) },
            E::duplicateWrong(1) },
        { "disabled duplicate",
            { entry(QStringLiteral("a"), QStringLiteral("1"), false),
                entry(QStringLiteral("a"), QStringLiteral("2")) },
            E::duplicateWrong(1) },
        { "canonical duplicate",
            { entry(QString::fromUtf16(u"caf\u00E9"), QStringLiteral("1")),
                entry(QString::fromUtf16(u"cafe\u0301"), QStringLiteral("2")) },
            E::duplicateWrong(1) },
        { "invalid disabled entry", { entry(QStringLiteral("x\ny"), QStringLiteral("z"), false) },
            E::invalidEntry(0) },
        { "unpaired surrogate", { entry(QString(QChar(0xD800)) + QStringLiteral("a"), QStringLiteral("b")) },
            E::encodingFailed() },
        { "more than one mebibyte", huge, E::oversizedFile() },
    };
    for (const EncodeErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<DictionaryMarkdownError> error = codecError([&] { codec.encode(c.entries); });
        // Stops here if encode succeeded, because the next line dereferences the error.
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(*error == c.error) << describe(*error);
    }
}

} // namespace
} // namespace vantro
