#include "ProductMenuView.h"
#include "Support/FakeClock.h"
#include "UI/LanguageScope.h"
#include "UI/ProductMenuPanelView.h"
#include "UI/ProductMenuPanelWindow.h"
#include "UI/TextLabel.h"
#include "unit/App/ProductRuntimeFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntilFinished;

// The tray panel over a real runtime: what it shows follows the product, and a click on the
// tray icon shows it by the icon or closes it.
class ProductMenuViewTest : public test::ProductRuntimeFixture {
protected:
    void makeMenu()
    {
        menu = std::make_unique<ProductMenuView>(
            *runtime, [this] { ++opens; }, [this] { ++quits; }, nullptr, &clock);
    }

    ProductMenuPanelView* panel() const { return menu->window()->view(); }

    void TearDown() override
    {
        menu.reset();
        test::ProductRuntimeFixture::TearDown();
    }

    // Times the closing click; it stands still unless a case moves it.
    FakeMonotonicClock clock;
    std::unique_ptr<ProductMenuView> menu;
    int opens = 0;
    int quits = 0;
};

TEST_F(ProductMenuViewTest, ShowsThePhaseTheDictationAndTheLanguageAsTheyChange)
{
    makeRuntime();
    makeMenu();
    EXPECT_EQ(panel()->statusTitle()->text(), u"正在准备") << "launching";

    launchSignedIn();
    ASSERT_EQ(coordinator().phase().kind(), ProductPhase::Kind::ready);
    EXPECT_EQ(panel()->statusTitle()->text(), coordinator().homePresentation().status);
    EXPECT_EQ(panel()->statusDetail()->text(), u"可以开始听写");
    EXPECT_EQ(panel()->presentation().statusKind, ProductMenuStatusKind::success);
    EXPECT_EQ(panel()->openRow()->text(), u"打开 Vantro");

    runUntilFinished(runtime->dictation().toggle());
    drain();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::listening);
    EXPECT_EQ(panel()->statusDetail()->text(), u"正在识别语音");

    coordinator().toggleLanguage();
    drain();
    EXPECT_EQ(panel()->statusDetail()->text(), u"Recognizing voice");
    EXPECT_EQ(panel()->openRow()->text(), u"Open Vantro");
    EXPECT_EQ(panel()->quitRow()->text(), u"Quit Vantro");
    EXPECT_EQ(LanguageScope::languageOf(panel()), VantroLanguage::english);
}

TEST_F(ProductMenuViewTest, ATrayClickShowsItByTheIconAndASecondOneClosesIt)
{
    makeRuntime();
    makeMenu();
    ProductMenuPanelWindow* window = menu->window();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    // No icon geometry: the top-right corner of the available area.
    menu->activate(QRect());
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(),
        QRect(QPoint(available.right() + 1 - 360 - ProductMenuPanelWindow::margin,
                  available.top() + ProductMenuPanelWindow::margin),
            QSize(360, 220)));

    menu->activate(QRect());
    EXPECT_FALSE(window->isVisible()) << "a click on the icon closes the open panel";

    // A popup closed by the click on its way to the icon: that click does not open it again.
    const QRect icon(available.center().x() - 12, available.top(), 24, 24);
    menu->activate(icon);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(
        window->geometry().topLeft(), ProductMenuPanelWindow::placement(icon, available, QSize(360, 220)));
    window->hide();
    menu->activate(icon);
    EXPECT_FALSE(window->isVisible());
    // The swallowed click was the closing one: the next opens the panel however soon it comes.
    menu->activate(icon);
    EXPECT_TRUE(window->isVisible()) << "a later click opens it again";

    // The rows close the panel and then act.
    QTest::mouseClick(panel()->openRow(), Qt::LeftButton);
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(window->isVisible());
    // A click at once after the row closed the panel counts as that closing; the next opens it.
    menu->activate(icon);
    EXPECT_FALSE(window->isVisible());
    menu->activate(icon);
    ASSERT_TRUE(window->isVisible());
    QTest::mouseClick(panel()->quitRow(), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->isVisible());
}

// The click that closed the panel on its way to the icon is recognised by its time alone: up
// to the end of the window it is swallowed, from then on a click opens the panel, whichever
// way the panel closed.
TEST_F(ProductMenuViewTest, OnlyAClickWithinTheClosingClickWindowIsSwallowed)
{
    makeRuntime();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(available.center().x() - 12, available.top(), 24, 24);
    enum class Closer { popupDismissal, openRow };
    struct Case {
        Closer closer;
        Clock::Duration after;
        bool opens;
    };
    const Clock::Duration window = ProductMenuView::closingClickWindow;
    ASSERT_EQ(window, 300ms);
    for (const Case& c : {
             Case { Closer::popupDismissal, 0ms, false },
             Case { Closer::popupDismissal, window - 1ms, false },
             Case { Closer::popupDismissal, window, true },
             Case { Closer::openRow, window - 1ms, false },
             Case { Closer::openRow, window, true },
             Case { Closer::openRow, 10s, true },
         }) {
        SCOPED_TRACE(testing::Message()
            << (c.closer == Closer::openRow ? "open row" : "dismissed") << ", "
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.after).count() << " ms later");
        makeMenu();
        menu->activate(icon);
        ASSERT_TRUE(menu->window()->isVisible());
        if (c.closer == Closer::openRow)
            QTest::mouseClick(panel()->openRow(), Qt::LeftButton);
        else
            menu->window()->hide();
        ASSERT_FALSE(menu->window()->isVisible());

        clock.advance(c.after);
        menu->activate(icon);
        EXPECT_EQ(menu->window()->isVisible(), c.opens);
        if (!c.opens) {
            // Swallowed once: the click after it opens the panel at once.
            menu->activate(icon);
            EXPECT_TRUE(menu->window()->isVisible());
        }
        menu->window()->hide();
    }
}

} // namespace
} // namespace vantro
