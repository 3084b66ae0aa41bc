#include "UI/PopoverPlacement.h"
#include "UI/Billing/BillingUsageSummaryView.h"
#include "UI/LanguageScope.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScreen>
#include <QTest>

namespace vantro {
namespace {

TEST(PopoverPlacement, HangsBelowItsAnchorAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize popover(330, 240);
    struct Case {
        const char* name;
        QRect anchor;
        QRect available;
        QPoint expected;
    };
    const Case cases[] = {
        // Room below: centred under the anchor, 4 below its bottom edge.
        { "room below", QRect(400, 300, 28, 28), screen, QPoint(414 - 165, 332) },
        // The usage help in the main window's lower half on a 1280 x 800 screen: below it would
        // end 33 past the bottom edge, so it opens above the button instead.
        { "1280 x 800, low in the window", QRect(560, 561, 28, 28), screen,
            QPoint(574 - 165, 561 - 4 - 240) },
        // Near the right edge: moved left until it fits.
        { "right edge", QRect(1260, 100, 20, 20), screen, QPoint(1280 - 330, 124) },
        { "left edge", QRect(0, 100, 20, 20), screen, QPoint(0, 124) },
        // Fits neither below nor above: pinned to the bottom edge.
        { "no room either way", QRect(600, 200, 28, 28), QRect(0, 0, 1280, 400),
            QPoint(614 - 165, 400 - 240) },
        // A screen whose area does not start at 0 (a panel on top, a second monitor on the left).
        { "offset screen", QRect(1290, 24, 28, 28), QRect(1280, 24, 1280, 776), QPoint(1280, 56) },
        // Larger than the screen: its top-left corner stays on it.
        { "taller than the screen", QRect(600, 200, 28, 28), QRect(0, 0, 1280, 200), QPoint(614 - 165, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = PopoverPlacement::place(c.anchor, popover, c.available);
        EXPECT_EQ(placed, c.expected);
        if (popover.height() <= c.available.height())
            EXPECT_TRUE(c.available.contains(QRect(placed, popover))) << "wholly on the screen";
    }
}

// The usage card's help popup, opened from a card at the bottom-right corner of the screen,
// stays on the screen.
TEST(PopoverPlacement, TheUsageHelpPopupStaysOnTheScreen)
{
    QWidget root(nullptr, Qt::FramelessWindowHint);
    LanguageScope::apply(&root, VantroLanguage::english);
    auto* view = new BillingUsageSummaryView(std::nullopt, std::nullopt, std::nullopt, nullptr, &root);
    root.resize(view->size());
    const QRect available = root.screen()->availableGeometry();
    root.move(available.right() + 1 - root.width(), available.bottom() + 1 - root.height());
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto* help = root.findChild<QAbstractButton*>(QStringLiteral("billing.usage-help"));
    ASSERT_NE(help, nullptr);
    help->click();
    QWidget* popup = view->helpPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(available.contains(popup->frameGeometry()))
        << "popup " << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << " "
        << popup->width() << "x" << popup->height();
    // Above the button, since below there is no room.
    EXPECT_LE(popup->frameGeometry().bottom(), help->mapToGlobal(QPoint(0, 0)).y());
    popup->hide();
}

} // namespace
} // namespace vantro
