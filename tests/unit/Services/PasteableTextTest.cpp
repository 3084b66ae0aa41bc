/*
 * Checks the filter text passes through on its way to a text field or a terminal. Each row of the
 * table at the end becomes one test, named after the row.
 */
#include "Services/PasteableText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

struct TextCase {
    std::string name;
    QString text;
    PasteDestination destination;
    QString expected;
    // GoogleTest finds this by argument lookup and prints the row's name where it would otherwise
    // dump the struct.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class PasteableTextTest : public testing::TestWithParam<TextCase> { };

TEST_P(PasteableTextTest, KeepsOnlyWhatIsSafeToHandOver)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(pasteableText(c.text, c.destination), c.expected);
}

QString withNul(QString text)
{
    text.insert(1, QChar(u'\0'));
    return text;
}

// In a terminal a run of line breaks, with the blanks around it, becomes one space, and a break at
// the end leaves nothing: "x\r\nok\n" gives "x ok". A tab after a break goes with it, while one
// inside a line stays. In a text field only the escape character of "\x1b[31m" goes, so "[31m"
// remains as text.
INSTANTIATE_TEST_SUITE_P(Cases, PasteableTextTest,
    testing::Values(TextCase { "ControlCharactersGoLineFeedAndTabStay",
                        withNul(u"a\x1b[31mred\x1b[0m\tb\nc\r\u0085\u009b\x7f d 世界"_s),
                        PasteDestination::textField, u"a[31mred[0m\tb\nc d 世界"_s },
        TextCase { "EveryBidiEmbeddingOverrideAndIsolateGoes",
            u"pay \u202a\u202b\u202c\u202d\u202egnp.exe\u2066\u2067\u2068\u2069!"_s,
            PasteDestination::textField, u"pay gnp.exe!"_s },
        TextCase { "MarksThatOnlyShapeTextStay", u"\u200e\u200f\u200d\u061c\u2060x"_s,
            PasteDestination::textField, u"\u200e\u200f\u200d\u061c\u2060x"_s },
        TextCase { "TerminalGetsOneLineJoinedBySpaces", u"ls  \n\n  rm -rf x\r\nok\n"_s,
            PasteDestination::terminal, u"ls rm -rf x ok"_s },
        TextCase { "TerminalKeepsTabsInsideALine", u"a\tb\n\tc"_s, PasteDestination::terminal, u"a\tb c"_s },
        TextCase {
            "TerminalTextOfOnlyLineBreaksIsEmpty", u"\n\r\n\u202e"_s, PasteDestination::terminal, u""_s },
        TextCase { "SurrogatePairsAreUntouched", u"😀\u202e😀"_s, PasteDestination::terminal, u"😀😀"_s }),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

} // namespace
} // namespace vantro
