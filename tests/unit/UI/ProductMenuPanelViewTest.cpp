/*
 * Checks the tray menu's panel and the window that carries it: fixed layout, texts in both
 * languages, row clicks, elision of long texts, and placement next to the tray icon. Most view
 * tests build a ProductMenuPanelView from a presentation and read its widgets back. Placement is
 * computed by a static function from plain rectangles, so it is tested without showing a window.
 * The window test then checks that a click on the open row both runs the closure and hides the
 * panel.
 */
#include "UI/ProductMenuPanelView.h"
#include "ControlScreenshots.h"
#include "Product/ProductPresentation.h"
#include "UI/LanguageScope.h"
#include "UI/ProductMenuPanelWindow.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

// The phase title is passed in ready-made and always says that Vantro is ready, whatever the
// phase. Callers vary the phase to vary the rest of the presentation.
ProductMenuPresentation presentationFor(ProductPhase phase, VantroLanguage language)
{
    return ProductPresentation::menu(phase,
        vantroText(language, QStringLiteral("Vantro 已就绪"), QStringLiteral("Vantro Ready")),
        DictationState(), language);
}

TEST(ProductMenuPanelView, LayoutRowsAndTheirActions)
{
    QWidget window;
    LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
    int opened = 0;
    int quits = 0;
    auto* panel = new ProductMenuPanelView(
        presentationFor(ProductPhase::ready(), VantroLanguage::simplifiedChinese), [&] { ++opened; },
        [&] { ++quits; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(panel->objectName(), u"menu.panel");
    EXPECT_EQ(panel->size(), QSize(360, 220));
    EXPECT_EQ(panel->brandMark()->geometry(), QRect(20, 18, 56, 56));
    EXPECT_EQ(panel->statusDotRect().x(), 95);
    EXPECT_EQ(panel->statusDetail()->geometry().x(), 95);
    // The open row ends at 96 + 52 = 148 and the quit row starts at 157, which leaves 9 points
    // between them that belong to neither.
    EXPECT_EQ(panel->openRow()->geometry(), QRect(0, 96, 360, 52));
    EXPECT_EQ(panel->quitRow()->geometry(), QRect(0, 157, 360, 52));
    EXPECT_EQ(panel->statusTitle()->text(), u"Vantro 已就绪");
    EXPECT_EQ(panel->statusDetail()->text(), u"可以开始听写");

    EXPECT_EQ(panel->openRow()->text(), u"打开 Vantro");
    EXPECT_EQ(panel->quitRow()->text(), u"退出 Vantro");
    // hint() belongs to MenuPanelRow, while quitRow() hands out a more general type. The static
    // cast is unchecked and relies on the panel building its quit row as a MenuPanelRow.
    EXPECT_EQ(static_cast<MenuPanelRow*>(panel->quitRow())->hint(), u"Ctrl+Q");
    // The presentation stays the Chinese one. Only the row texts are checked after the switch,
    // because they follow the scope.
    scope->setLanguage(VantroLanguage::english);
    EXPECT_EQ(panel->openRow()->text(), u"Open Vantro");
    EXPECT_EQ(panel->quitRow()->text(), u"Quit Vantro");
    EXPECT_EQ(static_cast<MenuPanelRow*>(panel->quitRow())->hint(), u"Ctrl+Q") << "the same in both languages";
    EXPECT_TRUE(panel->quitRow()->shortcut().isEmpty()) << "the hint installs no shortcut";

    // Anywhere in a row's rectangle, the empty room before the hint included.
    QTest::mouseClick(panel->openRow(), Qt::LeftButton, {}, QPoint(350, 50));
    // Points are relative to the 360 by 52 row: first its middle, then a spot just inside its top
    // left corner.
    QTest::mouseClick(panel->quitRow(), Qt::LeftButton, {}, QPoint(200, 26));
    QTest::mouseClick(panel->quitRow(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(quits, 2);
}

TEST(ProductMenuPanelView, StatusKindsAndLongTexts)
{
    EXPECT_EQ(
        ProductMenuPanelView::statusColor(ProductMenuStatusKind::success), VantroTheme::Palette::success());
    EXPECT_EQ(ProductMenuPanelView::statusColor(ProductMenuStatusKind::attention).light(),
        QColor::fromRgbF(0.80f, 0.39f, 0.15f));

    // Built by hand, since the long texts and the hidden brand mark need values chosen freely. The
    // panel has no parent and is never shown.
    ProductMenuPresentation presentation;
    presentation.statusTitle
        = QStringLiteral("A status title far too long for the two hundred and thirty points");
    presentation.statusDetail
        = QStringLiteral("And a detail that is also far longer than the block it sits in");
    presentation.showsBrandMark = false;
    ProductMenuPanelView panel(presentation, {}, {});
    EXPECT_EQ(panel.size(), QSize(360, 220));
    // The panel itself is not on screen, so isVisible() would be false in any case. isVisibleTo()
    // asks about the mark's own state.
    EXPECT_FALSE(panel.brandMark()->isVisibleTo(&panel));
    EXPECT_EQ(panel.statusDetail()->geometry().x(), 95) << "the block stays where it is";
    // U+2026 is the ellipsis character, so the displayed text was cut at its end while text() may
    // still hold the whole string.
    EXPECT_TRUE(panel.statusTitle()->displayedText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(panel.statusDetail()->displayedText().endsWith(QChar(0x2026)));
    // The text block is 230 points wide from x = 95. QRect::right() is left + width - 1, so a full
    // block ends at 324 and passes.
    EXPECT_LE(panel.statusDetail()->geometry().right(), 95 + 230);
    EXPECT_EQ(panel.openRow()->geometry(), QRect(0, 96, 360, 52));
}

struct PlacementCase {
    const char* name;
    QRect trayIcon;
    QPoint expected;
};

TEST(ProductMenuPanelWindow, PlacesThePanelByTheTrayIcon)
{
    const QRect available(0, 0, 1920, 1080);
    const QSize panel(360, 220);
    // The panel is 360 wide, so centring takes 180 off the icon's centre, and a gap of 6 is kept.
    // Near the right edge the centre is 1909: 1909 - 180 + 360 = 2089 would pass 1920, so x is
    // held at 1920 - 360 - 6 = 1554. For the bottom icon y is 1056 - 6 - 220 = 830.
    const PlacementCase cases[] = {
        // QRect::center() of 24 pixels from 1000 is 1011.
        { "icon at the top: centred below it", QRect(1000, 0, 24, 24), QPoint(1011 - 180, 24 + 6) },
        { "icon at the bottom: above it", QRect(1000, 1056, 24, 24), QPoint(1011 - 180, 1056 - 6 - 220) },
        { "near the right edge: kept inside", QRect(1900, 0, 20, 24), QPoint(1920 - 360 - 6, 24 + 6) },
        { "no icon geometry: top-right", QRect(), QPoint(1920 - 360 - 6, 6) },
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(ProductMenuPanelWindow::placement(c.trayIcon, available, panel), c.expected) << c.name;
    EXPECT_FALSE(ProductMenuPanelWindow::compositingAvailable()) << "offscreen has no compositor";
}

// An empty rectangle means no icon geometry, so the window can be shown without a tray. The click
// has to do two things: call the closure once and hide the window.
TEST(ProductMenuPanelWindow, SquareWithoutACompositorAndRowsCloseIt)
{
    int opened = 0;
    ProductMenuPanelWindow window(
        presentationFor(ProductPhase::signedOut(), VantroLanguage::simplifiedChinese), [&] { ++opened; }, {});
    EXPECT_EQ(window.size(), QSize(360, 220));
    EXPECT_FALSE(window.view()->hasRoundedCorners());
    window.showNear(QRect());
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.view()->openRow(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(ProductMenuPanelView, Screenshots)
{
    const std::pair<const char*, ProductPhase> phases[] = {
        { "menu-ready", ProductPhase::ready() },
        { "menu-signed-out", ProductPhase::signedOut() },
    };
    for (const auto& [name, phase] : phases) {
        // The host supplies the language, so the panel is built with texts matching the scope
        // around it. Nothing is clicked, hence the empty closures.
        test::saveControlScreenshots(QString::fromUtf8(name), [&](QWidget* host) {
            return new ProductMenuPanelView(
                presentationFor(phase, LanguageScope::languageOf(host)), {}, {}, host);
        });
    }
}

} // namespace
} // namespace vantro
