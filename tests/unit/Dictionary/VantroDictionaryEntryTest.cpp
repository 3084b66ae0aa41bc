/*
 * Runs a table of word pairs through the validity check of a dictionary entry, then pins down
 * equality, hashing and the contents of an empty document. Taken together, the rows say that both
 * words must be non-empty, at most 100 user-perceived characters long, free of line breaks and not
 * canonically equal to each other. Validity and equality both treat precomposed and decomposed
 * accents as the same text, while letter case still counts.
 */
#include "Dictionary/VantroDictionaryEntry.h"
#include "Dictionary/VantroDictionaryDocument.h"

#include <gtest/gtest.h>

#include <QHash>

namespace vantro {
namespace {

QString repeated(const QString& unit, int count)
{
    QString text;
    for (int index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

struct ValidityCase {
    const char* label;
    QString wrong;
    QString correct;
    bool isEnabled;
    bool valid;
};

TEST(VantroDictionaryEntryTest, AppliesTheValidityRule)
{
    const QString a100 = repeated(QStringLiteral("a"), 100);
    // Each unit is two code points that show as one character and take four UTF-16 units, so this
    // text has 400 units and must still count as 100. A limit on QString::size() would reject it.
    const QString emoji100 = repeated(QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF"), 100);
    const QString flags100 = repeated(QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"), 100);
    // A letter plus a combining accent gives 200 UTF-16 units for 100 characters.
    const QString decomposed100 = repeated(QString::fromUtf16(u"e\u0301"), 100);
    // Where there is a limit, rows sit on both sides of it. A space as the 101st character still
    // breaks the limit, so nothing is trimmed before counting. A tab is allowed, unlike the line
    // breaks, and a disabled entry is judged by the same rules as an enabled one.
    const ValidityCase cases[] = {
        { "ordinary", QStringLiteral("因该"), QStringLiteral("应该"), true, true },
        { "same word", QStringLiteral("word"), QStringLiteral("word"), true, false },
        { "differs in case", QStringLiteral("WORD"), QStringLiteral("word"), true, true },
        { "canonically equal", QString::fromUtf16(u"caf\u00E9"), QString::fromUtf16(u"cafe\u0301"), true,
            false },
        { "different accents", QString::fromUtf16(u"caf\u00E9"), QString::fromUtf16(u"caf\u00E8"), true,
            true },
        { "empty wrong", QString(), QStringLiteral("x"), true, false },
        { "empty correct", QStringLiteral("x"), QString(), true, false },
        { "100 characters", a100, QStringLiteral("b"), true, true },
        { "101 characters", a100 + QStringLiteral("a"), QStringLiteral("b"), true, false },
        { "101st character a space", a100 + QStringLiteral(" "), QStringLiteral("b"), true, false },
        { "correct of 101 characters", QStringLiteral("b"), a100 + QStringLiteral("a"), true, false },
        { "100 emoji with modifiers", emoji100, QStringLiteral("b"), true, true },
        { "101 emoji with modifiers", emoji100 + QString::fromUtf8("\xF0\x9F\x91\x8B"), QStringLiteral("b"),
            true, false },
        { "100 flags", QStringLiteral("b"), flags100, true, true },
        { "100 decomposed letters", decomposed100, QStringLiteral("b"), true, true },
        { "tab inside", QStringLiteral("a\tb"), QStringLiteral("c"), true, true },
        { "edge spaces kept", QStringLiteral(" lead"), QStringLiteral("trail "), true, true },
        { "ideographic space", QString::fromUtf16(u"\u3000x"), QStringLiteral("x"), true, true },
        { "line feed", QStringLiteral("a\nb"), QStringLiteral("c"), true, false },
        { "carriage return", QStringLiteral("a\rb"), QStringLiteral("c"), true, false },
        { "CR LF", QStringLiteral("a\r\nb"), QStringLiteral("c"), true, false },
        { "vertical tab", QStringLiteral("a\vb"), QStringLiteral("c"), true, false },
        { "form feed", QStringLiteral("a\fb"), QStringLiteral("c"), true, false },
        { "next line", QString::fromUtf16(u"a\u0085b"), QStringLiteral("c"), true, false },
        { "line separator", QString::fromUtf16(u"a\u2028b"), QStringLiteral("c"), true, false },
        { "paragraph separator in correct", QStringLiteral("c"), QString::fromUtf16(u"a\u2029b"), true,
            false },
        { "trailing line feed in correct", QStringLiteral("c"), QStringLiteral("ab\n"), true, false },
        { "disabled but equal", QStringLiteral("same"), QStringLiteral("same"), false, false },
        { "disabled and valid", QStringLiteral("teh"), QStringLiteral("the"), false, true },
    };
    for (const ValidityCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The inner parentheses keep the commas inside the braces from being read as extra macro
        // arguments.
        EXPECT_EQ((VantroDictionaryEntry { c.wrong, c.correct, c.isEnabled }).isValid(), c.valid);
    }
}

TEST(VantroDictionaryEntryTest, ComparesAndHashesTermsByCanonicalEquivalence)
{
    const VantroDictionaryEntry precomposed { QString::fromUtf16(u"caf\u00E9"), QStringLiteral("x"), true };
    const VantroDictionaryEntry decomposed { QString::fromUtf16(u"cafe\u0301"), QStringLiteral("x"), true };
    // QString's own == compares code units and would tell these two apart, four units against
    // five. The hashes must agree as well, because a QHash finds equal keys only when their hashes
    // match.
    EXPECT_EQ(precomposed, decomposed);
    EXPECT_EQ(qHash(precomposed), qHash(decomposed));
    // Unlike validity, equality does depend on the enabled flag.
    EXPECT_NE(precomposed, (VantroDictionaryEntry { precomposed.wrong, precomposed.correct, false }));
    EXPECT_NE(
        precomposed, (VantroDictionaryEntry { QStringLiteral("Caf\u00E9"), QStringLiteral("x"), true }));
}

TEST(VantroDictionaryEntryTest, EmptyDocumentHasSchemaOneAndNothingElse)
{
    const VantroDictionaryDocument empty = VantroDictionaryDocument::empty();
    EXPECT_EQ(empty.schemaVersion, 1);
    EXPECT_TRUE(empty.entries.isEmpty());
    EXPECT_EQ(empty.skippedLineCount, 0);
}

} // namespace
} // namespace vantro
