/*
 * Starts a second process with a text field, then shows and hides the dictation HUD beside it to
 * prove that the field never loses the X focus. The fixture waits until the target process, the
 * window manager and the X server agree on who has the focus, and stores that state. The tests
 * drive the HUD through its controller and compare fresh answers from the server with the stored
 * ones. The lines printed by the target are a second witness, catching a brief loss that falls
 * between two comparisons.
 */
#include "Dictation/ContinuousDictationClock.h"
#include "Platform/Appearance/FakeReduceMotionSource.h"
#include "Platform/Display/X11FocusedScreenLocator.h"
#include "UI/DictationOverlayController.h"
#include "UI/DictationOverlayView.h"
#include "UI/VantroHUDContainerView.h"
#include "UI/VantroNonactivatingPanel.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

using namespace std::chrono_literals;

namespace vantro {
namespace {

// Borrowed from Qt, so callers must not disconnect it. The native interface exists only on the xcb
// platform, which is why SetUp checks the platform name before anything else.
xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The window holding the X input focus.
xcb_window_t inputFocus()
{
    xcb_get_input_focus_reply_t* reply
        = xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr);
    // Replies are allocated by xcb and freed by the caller. A failed request gives a null reply,
    // reported here as no window.
    const xcb_window_t focus = reply ? reply->focus : XCB_WINDOW_NONE;
    std::free(reply);
    return focus;
}

// The window manager's idea of the active window.
xcb_window_t activeWindow()
{
    const char name[] = "_NET_ACTIVE_WINDOW";
    // The 1 asks only for an existing atom: if no client has created the name, the result is
    // XCB_ATOM_NONE and the function ends up returning XCB_WINDOW_NONE.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 1, std::strlen(name), name), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
    xcb_get_property_reply_t* property = xcb_get_property_reply(connection(),
        xcb_get_property(connection(), 0, root, atom ? atom->atom : XCB_ATOM_NONE, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    // The length is in bytes: one window id is 32 bits, so 4. A property that is not set has
    // length 0 and leaves the window at none.
    if (property && xcb_get_property_value_length(property) >= 4)
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
    std::free(property);
    std::free(atom);
    return window;
}

class HudFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb");
        target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        target.start(QStringLiteral(VANTRO_HUD_FOCUS_TARGET), {});
        ASSERT_TRUE(target.waitForStarted(5000));
        ASSERT_TRUE(test::runUntil([&] { return target.canReadLine(); }, 10s))
            << "the target never got the focus";
        const QByteArray line = target.readLine().trimmed();
        ASSERT_TRUE(line.startsWith("ready ")) << line.toStdString();
        // "ready " is six characters, so "ready 4194311" yields 4194311. Text that is no number
        // yields 0, which equals XCB_WINDOW_NONE and is stopped by the last assertion below.
        targetWindow = line.mid(6).toULongLong();
        // The target's field may have Qt's focus before the window manager has handed it the
        // X input focus: wait until the server agrees, or a late focus change would be
        // blamed on the HUD.
        ASSERT_TRUE(test::runUntil(
            [&] { return activeWindow() == targetWindow && inputFocus() == targetWindow; }, 5s))
            << "active " << activeWindow() << ", focus " << inputFocus() << ", target " << targetWindow;
        focusBefore = inputFocus();
        activeBefore = activeWindow();
        ASSERT_NE(focusBefore, XCB_WINDOW_NONE);
    }

    void TearDown() override
    {
        // The end of its input makes the target quit by itself; kill is for one that hangs. This
        // also runs when SetUp failed halfway.
        target.closeWriteChannel();
        if (!target.waitForFinished(5000))
            target.kill();
        target.waitForFinished(2000);
    }

    // Lines the target printed since it was ready ("lost" when it lost the focus).
    QByteArray targetReports()
    {
        // Gives a late "lost" time to arrive. Reading consumes the lines, so a second call returns
        // only newer ones.
        test::runFor(50ms);
        return target.readAll();
    }

    QProcess target;
    quint64 targetWindow = 0;
    xcb_window_t focusBefore = XCB_WINDOW_NONE;
    xcb_window_t activeBefore = XCB_WINDOW_NONE;
    VantroNonactivatingPanel panel;
    ContinuousDictationClock clock;
    X11FocusedScreenLocator screens;
    FakeReduceMotionSource motion;
    int cancellations = 0;
    // Members are built in order of declaration and destroyed in reverse, so the controller must
    // stay below the panel, clock, screens and motion source it is given.
    DictationOverlayController controller { panel, clock, 1500ms, screens, motion,
        [this]() -> QCoro::Task<bool> {
            ++cancellations;
            co_return true;
        } };
};

TEST_F(HudFocus, AnotherApplicationsFieldKeepsTheFocusWhileTheHudComesAndGoes)
{
    const TranscriptSnapshot snapshot {};
    for (int round = 0; round < 200; ++round) {
        // The level cycles from 0.0 to 0.9; round 37 passes 0.7.
        controller.update(DictationState::listening(snapshot), ProductShortcut::defaultFn(),
            0.1 * (round % 10), false, VantroLanguage::simplifiedChinese);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel)) << "round " << round;
        test::runFor(2ms);
        ASSERT_EQ(inputFocus(), focusBefore) << "round " << round;
        ASSERT_EQ(activeWindow(), activeBefore) << "round " << round;
        controller.update(DictationState::idle(), ProductShortcut::defaultFn(), std::nullopt, false,
            VantroLanguage::simplifiedChinese);
        ASSERT_FALSE(panel.isVisible());
        // The widget is hidden at once, but the window system confirms it later. Waiting for that
        // lets the focus check see the state after the window has really gone.
        ASSERT_TRUE(test::runUntil([&] { return !panel.windowHandle()->isExposed(); }, 5s))
            << "round " << round;
        ASSERT_EQ(inputFocus(), focusBefore) << "round " << round;
    }
    EXPECT_EQ(activeWindow(), activeBefore);
    EXPECT_EQ(targetReports(), QByteArray());
}

TEST_F(HudFocus, AClickOnTheCancelButtonReachesTheControllerWithoutTakingTheFocus)
{
    controller.update(DictationState::listening(TranscriptSnapshot {}), ProductShortcut::defaultFn(), 0.5,
        false, VantroLanguage::english);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The card above the bottom of the 1280 × 800 screen, centred; the window around it keeps
    // room for the card's shadow.
    EXPECT_EQ(panel.frameOrigin(), QPoint(460, 800 - 52 - 80));
    EXPECT_EQ(panel.content()->mapToGlobal(QPoint(0, 0)), QPoint(460, 800 - 52 - 80));
    test::saveWidgetScreenshot(&panel, QStringLiteral("hud-on-desktop"));
    auto* container = qobject_cast<VantroHUDContainerView*>(panel.content());
    ASSERT_NE(container, nullptr);
    QAbstractButton* cancel = container->overlay()->cancelButton();
    ASSERT_NE(cancel, nullptr);
    // xdotool takes screen pixels, which match Qt's global coordinates only at a scale factor of
    // 1.
    const QPoint centre = cancel->mapToGlobal(cancel->rect().center());
    // A real pointer click from another client, as the user would make it.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(xdotool.waitForFinished(5000));
    ASSERT_EQ(xdotool.exitCode(), 0);
    ASSERT_TRUE(test::runUntil([&] { return cancellations > 0; }, 5s)) << "the click never reached the HUD";
    // The wait above ends at the first cancellation, so this fails if one click has already been
    // counted twice.
    EXPECT_EQ(cancellations, 1);
    EXPECT_TRUE(controller.isCancellationFeedbackVisible());
    EXPECT_EQ(inputFocus(), focusBefore);
    EXPECT_EQ(activeWindow(), activeBefore);
    EXPECT_EQ(targetReports(), QByteArray());
    // The cancellation card goes away by itself.
    EXPECT_TRUE(test::runUntil([&] { return !panel.isVisible(); }, 5s));
}

} // namespace
} // namespace vantro
