/*
 * Tests text helpers that work on single code points, on trimming, on user-perceived characters,
 * on canonical equality and on UTF-8 bytes. The table-driven tests take one row at a time and many
 * build their input with fromScalars, so that the exact code points reach the helper. Units differ
 * between tests: indices and decoded lengths count UTF-16 units, cluster counts are user-perceived
 * characters, and UTF-8 lengths are bytes. Related helpers are run on the same input to show that
 * they agree, such as the cluster count and the cluster list.
 */
#include "Support/Unicode.h"

#include <gtest/gtest.h>

#include <QString>

namespace vantro {
namespace {

// Built by hand: QString::fromUcs4 would drop a leading U+FEFF as a byte-order mark.
QString fromScalars(std::u32string_view scalars)
{
    QString text;
    for (const char32_t scalar : scalars) {
        // A scalar above U+FFFF is appended as a surrogate pair, so U+1F600 adds two units and the
        // text can be longer than `scalars`.
        text += QChar::fromUcs4(scalar);
    }
    return text;
}

// Expected membership of one code point in the tested sets. The sets overlap: tab is both white
// space and a control, line feed both a newline and a control. White space and newline stay apart
// in the table, and `whitespaceOrNewline` is their union.
struct ScalarCase {
    char32_t scalar;
    bool whitespace;
    bool newline;
    bool whitespaceOrNewline;
    bool control;
    bool format;
};

TEST(UnicodeTest, ClassifiesScalarsIntoTheDocumentedSets)
{
    const ScalarCase cases[] = {
        // scalar     ws     nl     ws|nl  Cc     Cf
        { U'\u0020', true, false, true, false, false },
        { U'\u0009', true, false, true, true, false },
        { U'\u000A', false, true, true, true, false },
        { U'\u000B', false, true, true, true, false },
        { U'\u000C', false, true, true, true, false },
        { U'\u000D', false, true, true, true, false },
        { U'\u0085', false, true, true, true, false },
        { U'\u00A0', true, false, true, false, false },
        { U'\u1680', true, false, true, false, false },
        { U'\u2000', true, false, true, false, false },
        { U'\u200A', true, false, true, false, false },
        { U'\u2028', false, true, true, false, false },
        { U'\u2029', false, true, true, false, false },
        { U'\u202F', true, false, true, false, false },
        { U'\u205F', true, false, true, false, false },
        { U'\u3000', true, false, true, false, false },
        // Format characters look blank but are not white space.
        { U'\u200B', false, false, false, false, true },
        { U'\uFEFF', false, false, false, false, true },
        { U'\u180E', false, false, false, false, true },
        { U'\u00AD', false, false, false, false, true },
        { U'\U000E0001', false, false, false, false, true },
        // Information separators are controls, not white space.
        { U'\u001C', false, false, false, true, false },
        { U'\u001F', false, false, false, true, false },
        { U'\u0000', false, false, false, true, false },
        { U'\u007F', false, false, false, true, false },
        { U'\u0080', false, false, false, true, false },
        { U'A', false, false, false, false, false },
        { U'\u4E2D', false, false, false, false, false },
        { U'\U0001F600', false, false, false, false, false },
    };
    for (const ScalarCase& c : cases) {
        // The cast makes the stream print a number; C++20 has no narrow-stream output for
        // char32_t.
        SCOPED_TRACE(
            testing::Message() << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(c.scalar));
        EXPECT_EQ(Unicode::isWhitespace(c.scalar), c.whitespace);
        EXPECT_EQ(Unicode::isNewline(c.scalar), c.newline);
        EXPECT_EQ(Unicode::isWhitespaceOrNewline(c.scalar), c.whitespaceOrNewline);
        EXPECT_EQ(Unicode::isControl(c.scalar), c.control);
        EXPECT_EQ(Unicode::isFormat(c.scalar), c.format);
        // Needs no column of its own: U+0009 gets in as a control, U+200B as a format character,
        // and U+0020 is neither.
        EXPECT_EQ(Unicode::isControlOrFormat(c.scalar), c.control || c.format);
    }
}

// `trimmed` also gives the answer for the emptiness helper: an empty one means that nothing was
// left.
struct TrimCase {
    std::u32string input;
    std::u32string trimmed;
};

TEST(UnicodeTest, TrimsWhitespaceAndNewlinesAtBothEndsOnly)
{
    const TrimCase cases[] = {
        { U"", U"" },
        { U"a", U"a" },
        { U" \t\r\na b\t\n ", U"a b" },
        { U"\u3000\u0085text\u2028\u2029", U"text" },
        { U"\u00A0\u1680x\u202F\u205F", U"x" },
        { U"\u3000\u0085\u2028 \t", U"" },
        // Zero-width space and byte-order mark are not white space and stay.
        { U"\u200Bx\u200B", U"\u200Bx\u200B" },
        { U" \uFEFF ", U"\uFEFF" },
        // Information separators are not trimmed.
        { U"\u001Cx\u001F", U"\u001Cx\u001F" },
        // Trimming works on scalars: a combining mark left at the start stays.
        { U" \u0301a", U"\u0301a" },
        { U"\U0001F600 ", U"\U0001F600" },
    };
    for (const TrimCase& c : cases) {
        const QString input = fromScalars(c.input);
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(Unicode::trimmedWhitespaceAndNewlines(input), fromScalars(c.trimmed));
        // A lone U+FEFF between spaces survives trimming and counts as non-empty, while the row
        // made up of blanks and line ends does not.
        EXPECT_EQ(Unicode::isNonEmptyAfterTrimming(input), !c.trimmed.empty());
    }
}

TEST(UnicodeTest, TrimsWhitespaceWithoutTouchingLineBreaks)
{
    // On the left the tab and the space go. On the right the line feed is not white space, so
    // trimming stops at once and the space before it stays as well.
    EXPECT_EQ(Unicode::trimmedWhitespace(u"\t a \n"), u"a \n");
    EXPECT_EQ(Unicode::trimmedWhitespace(u"\u3000a\u00A0"), u"a");
    // Both ends are newlines outside the white space set, so the text comes back whole.
    EXPECT_EQ(Unicode::trimmedWhitespace(u"\u0085a\u2028"), QString::fromUtf16(u"\u0085a\u2028"));
}

TEST(UnicodeTest, KeepsUnpairedSurrogatesWhenTrimming)
{
    QString text = QStringLiteral(" ");
    // Half a surrogate pair with no partner. Trimming must pass it through unchanged, neither
    // dropped nor replaced, while the spaces around it go and leave a text of one unit.
    text.append(QChar(0xD800));
    text.append(QStringLiteral(" "));
    EXPECT_EQ(Unicode::trimmedWhitespaceAndNewlines(text), QString(QChar(0xD800)));
    EXPECT_TRUE(Unicode::isNonEmptyAfterTrimming(text));
}

TEST(UnicodeTest, FindsScalarsOutsideTheBasicPlane)
{
    // U+E0001 takes two UTF-16 units and neither half is a format character by itself, so the
    // search has to join the pair before it calls the predicate.
    EXPECT_TRUE(Unicode::containsScalar(fromScalars(U"ab\U000E0001"), &Unicode::isFormat));
    EXPECT_FALSE(Unicode::containsScalar(fromScalars(U"ab\U0001F600"), &Unicode::isControlOrFormat));
    EXPECT_TRUE(Unicode::containsScalar(u"a\tb", &Unicode::isControlOrFormat));
}

// `count` is in user-perceived characters. The family row has seven code points and eleven UTF-16
// units, yet counts as 1.
struct GraphemeCase {
    const char* label;
    std::u32string text;
    qsizetype count;
};

TEST(UnicodeTest, CountsUserPerceivedCharacters)
{
    // Order and neighbours matter. CR LF is one cluster but LF CR is two, and four regional
    // indicators pair up from the left into two flags. A joiner links emoji, but between letters
    // it merely attaches to the one before it, so a, U+200D, b counts as 2.
    const GraphemeCase cases[] = {
        { "empty", U"", 0 },
        { "ascii", U"abc", 3 },
        { "chinese", U"你好", 2 },
        { "combining accent", U"e\u0301", 1 },
        { "two combining marks", U"a\u0323\u0307", 1 },
        { "mark after space", U" \u0301", 1 },
        { "CR LF", U"\r\n", 1 },
        { "LF CR", U"\n\r", 2 },
        { "flag", U"\U0001F1E8\U0001F1F3", 1 },
        { "two flags", U"\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8", 2 },
        { "skin tone", U"\U0001F44D\U0001F3FD", 1 },
        { "family ZWJ sequence", U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1 },
        { "profession with tone", U"\U0001F469\U0001F3FD\u200D\U0001F4BB", 1 },
        { "keycap", U"1\uFE0F\u20E3", 1 },
        { "hangul jamo", U"\u1100\u1161\u11A8", 1 },
        { "ZWJ between letters", U"a\u200Db", 2 },
    };
    for (const GraphemeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString text = fromScalars(c.text);
        EXPECT_EQ(Unicode::graphemeCount(text), c.count);
        const QStringList clusters = Unicode::graphemeClusters(text);
        EXPECT_EQ(clusters.size(), c.count);
        // Joining the clusters must give back the input, so the split may not lose, repeat or
        // reorder a unit.
        EXPECT_EQ(clusters.join(QString()), text);
    }
}

TEST(UnicodeTest, SplitsIntoClustersAtTheirBoundaries)
{
    const QStringList clusters
        = Unicode::graphemeClusters(fromScalars(U"|e\u0301\\\U0001F44D\U0001F3FD|\u0301"));
    // A mark attaches to punctuation too. The last "|" carries U+0301 and is a different cluster
    // from the first, so a comparison with a plain "|" matches just the first.
    const QStringList expected = { QStringLiteral("|"), fromScalars(U"e\u0301"), QStringLiteral("\\"),
        fromScalars(U"\U0001F44D\U0001F3FD"), fromScalars(U"|\u0301") };
    EXPECT_EQ(clusters, expected);
}

TEST(UnicodeTest, TellsWhereCharactersBegin)
{
    const QString text = fromScalars(U"<!--\u0301a\U0001F44D\U0001F3FD");
    // Indices: "<!--" 0..3, U+0301 at 4 (joins "-"), "a" at 5, the emoji pair 6..9.
    const struct {
        // Counts UTF-16 units in a text of 10. The end, 10, is a boundary, while -1 and 11 lie
        // outside and answer false. Index 7 falls inside a surrogate pair, and 8 between the emoji
        // and its skin tone.
        qsizetype index;
        bool boundary;
    } cases[] = { { -1, false }, { 0, true }, { 3, true }, { 4, false }, { 5, true }, { 6, true },
        { 7, false }, { 8, false }, { 10, true }, { 11, false } };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::isGraphemeBoundary(text, c.index), c.boundary) << c.index;
    }
    // An empty text has the one position 0, both start and end, and it counts as a boundary.
    EXPECT_TRUE(Unicode::isGraphemeBoundary(QString(), 0));
}

TEST(UnicodeTest, CountsAHundredEmojiWithModifiersAsAHundredCharacters)
{
    QString text;
    for (int index = 0; index < 100; ++index) {
        text += fromScalars(U"\U0001F44B\U0001F3FF");
    }
    EXPECT_EQ(Unicode::graphemeCount(text), 100);
    // Each emoji and each modifier takes four bytes in UTF-8, so 100 pairs make 100 × 8 = 800
    // bytes.
    EXPECT_EQ(Unicode::utf8Length(text), 800);
}

// Canonical equivalence accepts different encodings of one character, such as U+00E9 and e with
// U+0301, and marks of different classes in either order. It folds neither case nor compatibility
// forms, so the ligature and full-width rows expect false.
struct EquivalenceCase {
    const char* label;
    std::u32string lhs;
    std::u32string rhs;
    bool equal;
};

TEST(UnicodeTest, ComparesByCanonicalEquivalence)
{
    const EquivalenceCase cases[] = {
        { "precomposed against decomposed", U"caf\u00E9", U"cafe\u0301", true },
        { "angstrom sign", U"\u212B", U"A\u030A", true },
        { "ring above composed", U"\u00C5", U"\u212B", true },
        { "combining marks reordered", U"a\u0323\u0307", U"a\u0307\u0323", true },
        { "hangul syllable", U"\uAC01", U"\u1100\u1161\u11A8", true },
        { "identical", U"中文", U"中文", true },
        { "letter case", U"word", U"Word", false },
        { "accented letter case", U"\u00E9", U"\u00C9", false },
        { "compatibility ligature", U"\uFB01", U"fi", false },
        { "full-width letter", U"\uFF21", U"A", false },
        { "different marks", U"e\u0301", U"e\u0300", false },
        { "extra space", U"a", U"a ", false },
    };
    for (const EquivalenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString lhs = fromScalars(c.lhs);
        const QString rhs = fromScalars(c.rhs);
        EXPECT_EQ(Unicode::canonicallyEqual(lhs, rhs), c.equal);
        EXPECT_EQ(Unicode::canonicallyEqual(rhs, lhs), c.equal);
        // Keys must match exactly when the texts are equivalent, so comparing keys can replace a
        // pairwise comparison.
        EXPECT_EQ(Unicode::canonicalKey(lhs) == Unicode::canonicalKey(rhs), c.equal);
    }
}

struct Utf8Case {
    const char* label;
    QByteArray bytes;
    // Counts UTF-16 units after decoding, not bytes: the three-byte row gives 1 and the four-byte
    // row 2.
    std::optional<qsizetype> utf16Length; // nothing: invalid
};

TEST(UnicodeTest, ValidatesUtf8Strictly)
{
    // Two literals need care. The NUL row passes its length, because the size would otherwise be
    // taken up to the NUL. The byte-order mark row splits its literal, because a hex escape takes
    // in every hex digit that follows and would swallow the "a". The rows also test both sides of
    // the upper limit: U+10FFFF is accepted, the next value refused.
    const Utf8Case cases[] = {
        { "empty", QByteArray(), 0 },
        { "ascii", "abc", 3 },
        { "two-byte", "\xC3\xA9", 1 },
        { "three-byte", "\xE4\xB8\xAD", 1 },
        { "four-byte", "\xF0\x9F\x98\x80", 2 },
        { "embedded NUL", QByteArray("a\0b", 3), 3 },
        { "byte-order mark",
            "\xEF\xBB\xBF"
            "a",
            2 },
        { "last scalar", "\xF4\x8F\xBF\xBF", 2 },
        { "private use after surrogates", "\xEE\x80\x80", 1 },
        { "overlong slash, two bytes", "\xC0\xAF", std::nullopt },
        { "overlong C1", "\xC1\xBF", std::nullopt },
        { "overlong slash, three bytes", "\xE0\x80\xAF", std::nullopt },
        { "overlong slash, four bytes", "\xF0\x80\x80\xAF", std::nullopt },
        { "overlong NUL", "\xC0\x80", std::nullopt },
        { "high surrogate", "\xED\xA0\x80", std::nullopt },
        { "low surrogate", "\xED\xBF\xBF", std::nullopt },
        { "surrogate pair encoded separately", "\xED\xA0\xBD\xED\xB8\x80", std::nullopt },
        { "above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt },
        { "five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt },
        { "truncated sequence", "\xE4\xB8", std::nullopt },
        { "truncated at the end", "abc\xF0\x9F\x98", std::nullopt },
        { "lone continuation byte", "\x80", std::nullopt },
        { "invalid byte", "a\xFFz", std::nullopt },
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Unicode::isValidUtf8(c.bytes), c.utf16Length.has_value());
        EXPECT_EQ(Unicode::utf16Length(c.bytes), c.utf16Length);
        const std::optional<QString> decoded = Unicode::decodeUtf8(c.bytes);
        // Stops the test on a mismatch, since the block below dereferences the expected length
        // whenever decoding succeeded.
        ASSERT_EQ(decoded.has_value(), c.utf16Length.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->size(), *c.utf16Length);
            // Encoding back must give the same bytes, which rules out replacement characters and a
            // dropped byte-order mark.
            EXPECT_EQ(decoded->toUtf8(), c.bytes);
        }
    }
}

TEST(UnicodeTest, DecodingKeepsAByteOrderMark)
{
    const std::optional<QString> decoded = Unicode::decodeUtf8("\xEF\xBB\xBF|");
    ASSERT_TRUE(decoded.has_value());
    // The mark stays as a character of its own, so the result has two units and not just "|".
    EXPECT_EQ(*decoded, fromScalars(U"\uFEFF|"));
}

TEST(UnicodeTest, MeasuresUtf8LengthWithoutEncoding)
{
    const std::u32string texts[]
        = { U"", U"a", U"\u00E9", U"\u4E2D\u6587", U"\U0001F600", U"a\u0301\U0001F1E8\U0001F1F3" };
    for (const std::u32string& scalars : texts) {
        const QString text = fromScalars(scalars);
        // Qt's own encoder is the reference. The last text gives 1 + 2 + 4 + 4 = 11 bytes.
        EXPECT_EQ(Unicode::utf8Length(text), text.toUtf8().size());
    }
    // A lone surrogate has no valid UTF-8 form, so this result is fixed by hand and not taken from
    // toUtf8. It counts as three bytes, like other single units from U+0800 up.
    EXPECT_EQ(Unicode::utf8Length(QString(QChar(0xDC00))), 3);
}

} // namespace
} // namespace vantro
