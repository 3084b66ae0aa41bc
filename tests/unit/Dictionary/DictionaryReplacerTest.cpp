/*
 * Checks the text replacement that the dictionary entries drive. Each case builds a replacer from
 * a list of entries and runs it over a text: at each position the longest matching term wins, its
 * replacement is put out, and matching resumes after the matched text. Further tests cover text
 * that must pass through unchanged and the replacer's independence from the caller's list.
 */
#include "Dictionary/DictionaryReplacer.h"

#include "DictionaryTestSupport.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using testing_support::entry;

struct ReplaceCase {
    const char* label;
    QList<VantroDictionaryEntry> entries;
    QString text;
    QString expected;
};

TEST(DictionaryReplacerTest, ReplacesLeftmostLongestWithoutOverlapOrRescan)
{
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");
    const QString tone = QString::fromUtf8("\xF0\x9F\x8F\xBD");
    // In the dead-end case, abcx follows abcd as far as abc, then falls back to the complete match
    // ab and resumes at c, giving 2cx. Of two equal terms the first enabled one counts, so a
    // disabled entry does not block a later one. Matching does not normalise: a precomposed accent
    // misses its decomposed form, and a match may end inside a combined character, leaving the
    // accent or skin tone behind.
    const ReplaceCase cases[] = {
        { "longest wins", { entry("a", "x"), entry("ab", "y") }, "abc", "yc" },
        { "shorter when longer fails", { entry("a", "x"), entry("ab", "y") }, "ac", "xc" },
        { "longest listed first", { entry("ab", "y"), entry("a", "x") }, "aab", "xy" },
        { "deeper match after a dead end", { entry("abcd", "1"), entry("ab", "2") }, "abcx", "2cx" },
        { "leftmost beats a later overlap", { entry("ab", "x"), entry("bc", "y") }, "abc", "xc" },
        { "leftmost beats a longer later overlap", { entry("ab", "x"), entry("bcdef", "y") }, "abcdef",
            "xcdef" },
        { "no rescan of inserted text", { entry("a", "ab") }, "aa", "abab" },
        { "no chains", { entry("a", "b"), entry("b", "c") }, "a", "b" },
        { "first of two equal terms", { entry("a", "1"), entry("a", "2") }, "a", "1" },
        { "disabled first of two", { entry("a", "1", false), entry("a", "2") }, "a", "2" },
        { "disabled never replaces", { entry("a", "1", false) }, "banana", "banana" },
        { "invalid never replaces", { entry("a", "a"), entry("b\nc", "d"), entry("", "x") }, "ab\nc",
            "ab\nc" },
        { "case-sensitive", { entry("Cat", "Dog") }, "cat Cat", "cat Dog" },
        { "inside words", { entry("cat", "dog") }, "concatenate", "condogenate" },
        { "across spaces and punctuation", { entry("a, b", "ab") }, "x a, b y", "x ab y" },
        { "chinese", { entry("因该", "应该") }, "我因该去。因该吧", "我应该去。应该吧" },
        { "base letter of a combined character", { entry("e", "E") }, QString::fromUtf16(u"e\u0301"),
            QString::fromUtf16(u"E\u0301") },
        { "precomposed term does not match decomposed text", { entry(QString::fromUtf16(u"\u00E9"), "E") },
            QString::fromUtf16(u"e\u0301 \u00E9"), QString::fromUtf16(u"e\u0301 E") },
        { "emoji with modifier", { entry(thumbs + tone, "ok") }, "a" + thumbs + tone + "b", "aokb" },
        { "emoji base only", { entry(thumbs, "ok") }, thumbs + tone, "ok" + tone },
        { "empty text", { entry("a", "b") }, QString(), QString() },
        { "no entries", {}, "text", "text" },
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DictionaryReplacer(c.entries).replace(c.text), c.expected);
    }
}

TEST(DictionaryReplacerTest, ReturnsUnmatchedTextUnitForUnit)
{
    // The text below ends in a single z, the start of a match that never completes, which must
    // still be put out.
    const DictionaryReplacer replacer({ entry("zz", "y") });
    QString text = QString::fromUtf16(u"abc \u4E2D\u6587 \U0001F600 ");
    text.append(QChar(0xD800)); // an unpaired surrogate survives untouched
    text.append(QStringLiteral("z"));
    EXPECT_EQ(replacer.replace(text), text);
    // One more z completes the term, so y takes the place of both.
    EXPECT_EQ(replacer.replace(text + QStringLiteral("z")), text.chopped(1) + QStringLiteral("y"));
}

TEST(DictionaryReplacerTest, IsUnaffectedByLaterChangesToItsEntries)
{
    QList<VantroDictionaryEntry> entries { entry("a", "b") };
    const DictionaryReplacer replacer(entries);
    // Changes the test's own list after the replacer was built; the old replacement must still
    // apply.
    entries[0].correct = QStringLiteral("c");
    EXPECT_EQ(replacer.replace(QStringLiteral("a")), QStringLiteral("b"));
}

} // namespace
} // namespace vantro
