/*
 * Pins down the small line-based format of the text documents and the names and titles of their
 * kinds. In the table, "## " lines become headings, "# " lines vanish, and runs of other non-blank
 * lines join into paragraphs with line feeds between them. Further tests check that a source
 * yielding no block throws emptyDocument, and that a document's title and id come from its kind
 * and language instead of the source.
 */
#include "Documents/VantroTextDocumentError.h"
#include "Documents/VantroTextDocumentParser.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

    using Blocks = QList<VantroTextBlock>;
    VantroTextBlock heading(const char* text) { return VantroTextBlock::heading(QString::fromUtf8(text)); }
    VantroTextBlock paragraph(const char* text) { return VantroTextBlock::paragraph(QString::fromUtf8(text)); }

    struct ParserCase {
        // Becomes part of the test's name, so it must be unique and hold only characters
        // GoogleTest allows there, which rules out spaces.
        const char* name;
        const char* source;
        Blocks expected;
    };

    // Needs no state of its own; the current row arrives through GetParam().
    class VantroTextDocumentParserTable : public ::testing::TestWithParam<ParserCase> { };

    TEST_P(VantroTextDocumentParserTable, Blocks)
    {
        const VantroTextDocumentParser parser;
        const VantroTextDocument document
            = parser.parse(VantroTextDocumentKind::faq, VantroLanguage::english, QString::fromUtf8(GetParam().source));
        // Only the blocks are compared here, so the kind and language passed to parse are
        // arbitrary.
        EXPECT_EQ(document.blocks, GetParam().expected);
    }

    // Lines are trimmed before they are classified, which explains the marker rows. In "## \t
    // \ntext" the first line shrinks to "##", which has no heading text, so it is ordinary text
    // and joins the next line as "##\ntext". Headings and title lines both end an open paragraph:
    // "one\n# Dropped\ntwo" gives two paragraphs, not one. A carriage return is dropped at the end
    // of a line but kept in the middle, so "a\rb\nc" stays one paragraph of two lines.
    INSTANTIATE_TEST_SUITE_P(Cases, VantroTextDocumentParserTable,
        ::testing::Values(
            ParserCase { "LineFeeds", "# Title\n## One\nfirst\nsecond\n\nthird\n", { heading("One"), paragraph("first\nsecond"), paragraph("third") } },
            ParserCase { "CarriageReturnLineFeeds", "# Title\r\n## One\r\nfirst\r\nsecond\r\n\r\nthird\r\n",
                { heading("One"), paragraph("first\nsecond"), paragraph("third") } },
            ParserCase { "LoneCarriageReturnStaysInsideALine", "a\rb\nc", { paragraph("a\rb\nc") } },
            ParserCase { "SeveralBlankAndSpaceOnlyLinesSeparate", "one\n\n   \n\t\ntwo", { paragraph("one"), paragraph("two") } },
            ParserCase { "LinesAreTrimmedBeforeJoining", "  one  \n\ttwo\t", { paragraph("one\ntwo") } },
            ParserCase { "HeadingSpacesAreTrimmed", "##    Spaced heading   \ntext", { heading("Spaced heading"), paragraph("text") } },
            ParserCase { "HeadingMarkerWithOnlySpacesIsText", "## \t \ntext", { paragraph("##\ntext") } },
            ParserCase { "BareMarkersAreText", "##\n\n#\n\n##   \n\n#  ", { paragraph("##"), paragraph("#"), paragraph("##"), paragraph("#") } },
            ParserCase { "MarkersWithoutSpaceAndDeeperHeadingsAreText", "##Heading\n#Title\n### Deeper",
                { paragraph("##Heading\n#Title\n### Deeper") } },
            ParserCase { "HeadingEndsTheParagraphBeforeIt", "one\ntwo\n## Next\nthree", { paragraph("one\ntwo"), heading("Next"), paragraph("three") } },
            ParserCase { "TitleLineEndsTheParagraphAndDisappears", "one\n# Dropped\ntwo", { paragraph("one"), paragraph("two") } },
            ParserCase { "HeadingAloneIsADocument", "## Only", { heading("Only") } },
            ParserCase { "MarkdownIsNotInterpreted", "- *item* [link](x) `code`", { paragraph("- *item* [link](x) `code`") } },
            ParserCase { "ChineseText", "# 标题\n## 第一节\n第一行。\n第二行，继续。", { heading("第一节"), paragraph("第一行。\n第二行，继续。") } }),
        [](const auto& info) { return std::string(info.param.name); });

    TEST(VantroTextDocumentParser, DocumentsWithoutBlocksAreEmpty)
    {
        const VantroTextDocumentParser parser;
        // These sources hold nothing but white space and title lines. ADD_FAILURE does not end the
        // test, so one source that parses does not hide the results of the rest.
        for (const char* source : { "", "\n\n", "   \t \r\n ", "# Only a title", "# Title\n\n   \n", "# Title\r\n\r\n" }) {
            try {
                parser.parse(VantroTextDocumentKind::about, VantroLanguage::english, QString::fromUtf8(source));
                ADD_FAILURE() << "no error for [" << source << "]";
            } catch (const VantroTextDocumentError& error) {
                EXPECT_EQ(error, VantroTextDocumentError(VantroTextDocumentError::Code::emptyDocument)) << source;
            }
        }
    }

    TEST(VantroTextDocumentParser, TitleComesFromTheKindNotTheFile)
    {
        const VantroTextDocumentParser parser;
        const QString source = QStringLiteral("# Something else entirely\n## Heading\nText");
        // The source's own title line differs from both expected titles, so a parser that took its
        // title from the text would fail here.
        const VantroTextDocument english = parser.parse(VantroTextDocumentKind::about, VantroLanguage::english, source);
        EXPECT_EQ(english.title, u"About Vantro");
        EXPECT_EQ(english.kind, VantroTextDocumentKind::about);
        EXPECT_EQ(english.language, VantroLanguage::english);
        EXPECT_EQ(english.id(), u"about-en");
        const VantroTextDocument chinese
            = parser.parse(VantroTextDocumentKind::about, VantroLanguage::simplifiedChinese, source);
        EXPECT_EQ(chinese.title, u"关于 Vantro");
        EXPECT_EQ(chinese.id(), u"about-zh-Hans");
        // Both came from the same source, so it is the language and what follows from it, title
        // and id, that sets them apart.
        EXPECT_NE(english, chinese);
    }

    TEST(VantroTextDocumentKind, RawValuesAndTitles)
    {
        struct Row {
            VantroTextDocumentKind kind;
            const char* raw;
            const char* chinese;
            const char* english;
        };
        // Listed in the same order as allVantroTextDocumentKinds, since the loop compares the two
        // by index.
        const std::vector<Row> rows = {
            { VantroTextDocumentKind::serviceTerms, "service-terms", "服务条款", "Terms of Service" },
            { VantroTextDocumentKind::privacyNotice, "privacy-notice", "隐私说明", "Privacy Notice" },
            { VantroTextDocumentKind::faq, "faq", "常见问题", "Frequently Asked Questions" },
            { VantroTextDocumentKind::about, "about", "关于 Vantro", "About Vantro" },
        };
        // Must be an ASSERT: the loop indexes the other list by the size of this one and would run
        // past its end if that list were shorter.
        ASSERT_EQ(allVantroTextDocumentKinds.size(), rows.size());
        for (size_t index = 0; index < rows.size(); ++index) {
            const Row& row = rows[index];
            EXPECT_EQ(allVantroTextDocumentKinds[index], row.kind);
            EXPECT_EQ(rawValue(row.kind), QString::fromUtf8(row.raw));
            EXPECT_EQ(vantroTextDocumentKindFromRawValue(QString::fromUtf8(row.raw)), row.kind);
            EXPECT_EQ(title(row.kind, VantroLanguage::simplifiedChinese), QString::fromUtf8(row.chinese));
            EXPECT_EQ(title(row.kind, VantroLanguage::english), QString::fromUtf8(row.english));
        }
        // The lookup is case-sensitive, and an unknown value gives an empty optional.
        EXPECT_EQ(vantroTextDocumentKindFromRawValue(QStringLiteral("FAQ")), std::nullopt);
    }

} // namespace
} // namespace vantro
