// The tray icon's context menu in the theme's colours: it follows the appearance both ways,
// and its rows read in both languages without being cut.
#include "UI/ThemedMenu.h"
#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/VantroTheme.h"
#include "support/TextContrast.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAction>

namespace vantro {
namespace {

// One menu lives through the whole test, so its colours have to change in place when the forced
// scheme changes, not just be right when it is built.
TEST(ThemedMenu, FollowsTheAppearanceInBothDirections)
{
    ThemedMenu menu;
    const ProductScreenTexts::TrayPanel texts = ProductPresentation::screenTexts(VantroLanguage::english).trayPanel;
    menu.addAction(texts.open);
    menu.addAction(texts.quit);
    // Dark comes twice so that both switches happen on the same menu: dark to light in the second
    // pass, light back to dark in the third.
    for (const ColorScheme scheme : { ColorScheme::dark, ColorScheme::light, ColorScheme::dark }) {
        Appearance::force(&menu, scheme);
        // Fetched again in each pass, after the scheme is forced, because the copy from the pass
        // before holds the other scheme's colours.
        const QPalette palette = menu.palette();
        const QColor surface = VantroTheme::Palette::raised().resolve(scheme);
        const QColor text = VantroTheme::Palette::primaryText().resolve(scheme);
        EXPECT_EQ(palette.color(QPalette::Window), surface);
        EXPECT_EQ(palette.color(QPalette::WindowText), text);
        EXPECT_EQ(palette.color(QPalette::ButtonText), text);
        EXPECT_EQ(palette.color(QPalette::HighlightedText), text);
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(test::contrastRatio(text, surface), 4.5);
        EXPECT_GE(test::contrastRatio(text, palette.color(QPalette::Highlight)), 4.5) << "the hovered row";
    }
}

TEST(ThemedMenu, ScreenshotsInBothLanguagesAndAppearances)
{
    for (const VantroLanguage language : allVantroLanguages) {
        for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            ThemedMenu menu;
            const ProductScreenTexts::TrayPanel texts = ProductPresentation::screenTexts(language).trayPanel;
            menu.addAction(texts.open);
            menu.addAction(texts.quit);
            Appearance::force(&menu, scheme);
            // The menu is never popped up here, so it is given its preferred size by hand before
            // it is drawn.
            menu.resize(menu.sizeHint());
            const QString name = QStringLiteral("tray-menu-%1-%2")
                                     .arg(rawValue(language),
                                         scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_FALSE(test::saveWidgetScreenshot(&menu, name).isEmpty());
        }
    }
}

} // namespace
} // namespace vantro
