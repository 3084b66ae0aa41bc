/*
 * Follows the report window through its life: absent, shown, updated in place, hidden and shown
 * again. Tests push states through present() and then look at the window, its current view and the
 * number of activations. The fixture's language, busy flag and screen geometry are read by the
 * controller through callbacks and a fake locator, so a test changes them between two calls to
 * present(). Together the tests separate showing the window from giving it the focus, which a
 * running dictation must prevent.
 */
#include "UI/DiagnosticReportWindowController.h"
#include "Platform/Display/FakeFocusedScreenLocator.h"
#include "UI/DiagnosticReportButton.h"
#include "UI/LanguageScope.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace vantro {
namespace {

using State = DiagnosticReportViewState;

class DiagnosticReportWindowControllerTest : public testing::Test {
protected:
    // The activation callback shows the window itself and counts the call, so `m_activations`
    // tells how often the controller asked for the focus. The report actions are left empty
    // because no test here clicks a button.
    DiagnosticReportWindowControllerTest()
        : m_controller([this] { return m_language; }, {}, [this] { return m_dictationBusy; },
            [this](QWidget& window) {
                window.show();
                ++m_activations;
            },
            m_screens)
    {
    }

    // The screen the user works on: the second one, right of a 1280-wide primary.
    std::shared_ptr<FakeFocusedScreenLocator> m_screens
        = std::make_shared<FakeFocusedScreenLocator>(QRect(1280, 24, 1920, 1056));
    VantroLanguage m_language = VantroLanguage::simplifiedChinese;
    bool m_dictationBusy = false;
    int m_activations = 0;
    // Must stay the last member: its constructor receives `m_screens` and callbacks that read the
    // fields above, so these have to be built before it and destroyed after it.
    DiagnosticReportWindowController m_controller;
};

TEST_F(DiagnosticReportWindowControllerTest, NothingBeforeTheFirstState)
{
    // Presenting no state first must not create a hidden window; the window comes into being with
    // the first real state.
    m_controller.present(std::nullopt);
    EXPECT_EQ(m_controller.window(), nullptr);
    EXPECT_EQ(m_activations, 0);
}

TEST_F(DiagnosticReportWindowControllerTest, FirstStateShowsAFramelessFloatingWindowCentredAndActive)
{
    m_controller.present(State::prompt(false));
    FloatingWindow* window = m_controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(480, 280));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    // On the screen that holds the focus, not the primary one.
    QRect centred(QPoint(), window->size());
    // For the 480x280 window this gives x = 1280 + (1920 - 480) / 2 = 2000 and y = 24 + (1056 -
    // 280) / 2 = 412.
    centred.moveCenter(QRect(1280, 24, 1920, 1056).center());
    EXPECT_EQ(window->pos(), centred.topLeft());
    EXPECT_EQ(m_activations, 1);
    EXPECT_EQ(m_controller.view()->objectName(), QStringLiteral("diagnostics.prompt"));
}

TEST_F(
    DiagnosticReportWindowControllerTest, LaterStatesReplaceTheViewKeepThePositionAndRaiseOnlyOnAKindChange)
{
    m_controller.present(State::prompt(false));
    FloatingWindow* window = m_controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Moves the window off its centred place, from (2000, 412) to (2040, 382), so that a later
    // re-centring would be noticed.
    window->move(window->pos() + QPoint(40, -30)); // dragged by the user
    const QPoint dragged = window->pos();
    DiagnosticReportView* first = m_controller.view();

    m_controller.present(State::sending());
    m_controller.present(State::sending()); // the upload step publishes `sending` again
    // The view is rebuilt for a new state while the window around it stays the same object, which
    // is what preserves the dragged position.
    EXPECT_NE(m_controller.view(), first);
    EXPECT_EQ(m_controller.window(), window);
    EXPECT_EQ(window->pos(), dragged);
    EXPECT_EQ(window->size(), QSize(480, 280));
    EXPECT_EQ(m_activations, 2); // prompt, then sending once

    // A kind change while a dictation is busy leaves the focus where the user dictates.
    m_dictationBusy = true;
    // Failed is a new kind and would normally raise the count to 3; the busy flag suppresses the
    // activation but not the new content.
    m_controller.present(State::failed());
    EXPECT_EQ(m_activations, 2);
    EXPECT_EQ(m_controller.view()->objectName(), QStringLiteral("diagnostics.failed"));
    // A fresh view has a fresh gate: both buttons are enabled.
    EXPECT_TRUE(m_controller.view()->secondaryButton()->isEnabled());
    EXPECT_TRUE(m_controller.view()->primaryButton()->isEnabled());
}

TEST_F(DiagnosticReportWindowControllerTest, HiddenForNoStateThenShownAgainCentred)
{
    m_controller.present(State::prompt(true));
    FloatingWindow* window = m_controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // This move must be forgotten once the window has been hidden, unlike a move between two
    // visible states.
    window->move(window->pos() + QPoint(50, 50));

    m_controller.present(std::nullopt);
    EXPECT_FALSE(window->isVisible());
    // Hiding keeps the window object, so the pointer stays valid and the next state reuses it.
    EXPECT_EQ(m_controller.window(), window);

    // The focus moved to the primary screen meanwhile: the window comes back there.
    m_screens->setAvailableGeometry(QRect(0, 0, 1280, 800));
    m_controller.present(State::prompt(false));
    EXPECT_EQ(m_controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    QRect centred(QPoint(), window->size());
    // The expected corner is now (400, 260): (1280 - 480) / 2 and (800 - 280) / 2. The locator
    // must therefore be asked again on each showing after a hide.
    centred.moveCenter(QRect(0, 0, 1280, 800).center());
    EXPECT_EQ(window->pos(), centred.topLeft());
}

TEST_F(DiagnosticReportWindowControllerTest, FirstStateDuringADictationIsShownWithoutTakingTheFocus)
{
    // Set before the first state, so the controller has to show the window on its own; the
    // fixture's callback, which also calls show(), must not run.
    m_dictationBusy = true;
    m_controller.present(State::prompt(false));
    ASSERT_NE(m_controller.window(), nullptr);
    EXPECT_TRUE(m_controller.window()->isVisible());
    EXPECT_EQ(m_activations, 0);
}

TEST_F(DiagnosticReportWindowControllerTest, LanguageIsFixedWhenAStateIsShown)
{
    m_controller.present(State::prompt(false));
    EXPECT_EQ(m_controller.view()->bodyLabel()->text(),
        QStringLiteral("刚才的操作未能完成。是否发送问题，帮助我们分析并改进？"));
    m_language = VantroLanguage::english;
    // Gives pending events a chance to run, so the unchanged Chinese text below is not just an
    // update still waiting in the queue.
    test::drain();
    EXPECT_EQ(m_controller.view()->primaryButton()->text(), QStringLiteral("发送问题"));
    // The language is asked for again with the next state, so the new view is English although the
    // window was opened in Chinese.
    m_controller.present(State::sending());
    EXPECT_EQ(m_controller.view()->primaryButton()->text(), QString::fromUtf8("Sending\u2026"));
}

} // namespace
} // namespace vantro
