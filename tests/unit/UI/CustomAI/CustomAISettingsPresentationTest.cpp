// The custom-provider settings page's presentation rules.
#include "UI/CustomAI/CustomAISettingsPresentation.h"
#include "UI/VantroTheme.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using Presentation = CustomAISettingsPresentation;

// A missing name and an empty one are treated alike: the separator appears only between two real
// names, and with none the text is empty.
TEST(CustomAISettingsPresentationTest, SelectedNamesAndLogos)
{
    EXPECT_EQ(
        Presentation::selectedProviderNames("火山引擎", "DeepSeek"), QStringLiteral("火山引擎 · DeepSeek"));
    EXPECT_EQ(Presentation::selectedProviderNames("Kimi", std::nullopt), "Kimi");
    EXPECT_EQ(Presentation::selectedProviderNames("", "GLM"), "GLM");
    EXPECT_EQ(Presentation::selectedProviderNames("", ""), "");
    EXPECT_EQ(Presentation::selectedProviderNames(std::nullopt, std::nullopt), "");

    EXPECT_EQ(Presentation::logoAsset("alibaba-bailian"), "CustomAIAlibaba");
    EXPECT_EQ(Presentation::logoAsset("volcengine"), "CustomAIVolcengine");
    EXPECT_EQ(Presentation::logoAsset("deepseek"), "CustomAIDeepSeek");
    EXPECT_EQ(Presentation::logoAsset("kimi"), "CustomAIKimi");
    EXPECT_EQ(Presentation::logoAsset("glm"), "CustomAIGLM");
    // Lookup is by exact identifier. The last entry shows that case counts: "glm" has a logo and
    // "GLM" has none.
    for (const char* other : { "openai", "tencent-cloud", "iflytek", "GLM" })
        EXPECT_FALSE(Presentation::logoAsset(other)) << other;
}

TEST(CustomAISettingsPresentationTest, FooterColourFollowsTheFullTestThenTheSwitch)
{
    using Status = CustomAITestStatus;
    // Colours are compared by address. The function returns a reference to a palette entry, so
    // another entry that happens to look the same would still fail.
    const auto& palette = VantroTheme::Palette::success();
    EXPECT_EQ(&Presentation::footerStatusColor(Status::passed, false), &palette);
    EXPECT_EQ(&Presentation::footerStatusColor(Status::failed, true), &VantroTheme::Palette::error());
    EXPECT_EQ(&Presentation::footerStatusColor(Status::running, true), &VantroTheme::Palette::warmAccent());
    EXPECT_EQ(&Presentation::footerStatusColor(Status::idle, false), &VantroTheme::Palette::secondaryText());
}

TEST(CustomAISettingsPresentationTest, ApostrophesAreDrawnInTheSystemFont)
{
    // Flattens the runs into two parallel lists, the pieces of text and whether each carries a
    // font of its own, and checks every such font on the way. A run without a font keeps the
    // caller's.
    const auto runs = [](const QString& text) {
        QStringList pieces;
        QList<bool> systemFont;
        for (const auto& run : Presentation::apostropheSafeText(text, 14, QFont::Medium)) {
            pieces << run.text;
            systemFont << run.font.has_value();
            if (run.font) {
                EXPECT_EQ(run.font->pixelSize(), 14);
                // Drawn in a Latin face, not the interface's CJK one.
                EXPECT_FALSE(QFontInfo(*run.font).family().contains("CJK"));
                EXPECT_EQ(run.font->weight(), QFont::Medium);
            }
        }
        return std::pair(pieces, systemFont);
    };
    EXPECT_EQ(runs("Save"), std::pair(QStringList { "Save" }, QList<bool> { false }));
    EXPECT_EQ(runs(QString::fromUtf16(u"Don\u2019t Save")),
        std::pair(QStringList { "Don", QString::fromUtf16(u"\u2019"), "t Save" },
            QList<bool> { false, true, false }));
    // The text before and after an apostrophe is kept even when empty, so one apostrophe gives
    // three runs wherever it stands. Code that walks the runs has to accept empty ones.
    EXPECT_EQ(runs(QString::fromUtf16(u"\u2019")),
        std::pair(QStringList { "", QString::fromUtf16(u"\u2019"), "" }, QList<bool> { false, true, false }));
    // The braces hold commas the macro would split on, hence the extra parentheses around the
    // list.
    EXPECT_EQ(runs(QString::fromUtf16(u"end\u2019")).first,
        (QStringList { "end", QString::fromUtf16(u"\u2019"), "" }));
}

} // namespace
} // namespace vantro
