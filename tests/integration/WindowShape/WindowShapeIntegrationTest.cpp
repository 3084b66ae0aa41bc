// The frameless windows on a real X server without a compositor, then while a client owns the
// compositing-manager selection as a running compositor does: the check sees the owner come
// and go, and the windows take their rounded shape only while nobody composites.
#include "Platform/Display/X11CompositorPresence.h"
#include "UI/FloatingWindow.h"
#include "UI/VantroNonactivatingPanel.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"
#include "UI/WindowShape.h"

#include <gtest/gtest.h>

#include <QTest>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vantro {
namespace {

// A second X client that owns _NET_WM_CM_S0 through a window of its own, as a compositor does.
class CompositorSelectionOwner {
public:
    // A null display name makes xcb read DISPLAY, so this client joins the same server over its
    // own connection, separate from Qt's. xcb_connect returns an object even on failure, so
    // callers must check connected() before own().
    CompositorSelectionOwner()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~CompositorSelectionOwner()
    {
        // Must come before the disconnect, since it still sends requests; it returns at once if
        // nothing is owned.
        release();
        xcb_disconnect(m_connection);
    }
    // A copy would destroy the same window and close the same connection a second time.
    CompositorSelectionOwner(const CompositorSelectionOwner&) = delete;
    CompositorSelectionOwner& operator=(const CompositorSelectionOwner&) = delete;

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    // Expects no window to be held, because m_window is overwritten. On return the server has
    // already handled the claim, so another client can ask for the owner at once.
    void own()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // Never mapped: this one-pixel, input-only window exists just to be named as the
        // selection's owner.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, atom(), XCB_CURRENT_TIME);
        sync();
    }

    // Destroying the owning window gives the selection up, as a compositor that exits does.
    void release()
    {
        if (m_window == XCB_WINDOW_NONE)
            return;
        xcb_destroy_window(m_connection, m_window);
        // Cleared so that the destructor's release() after an explicit one does not destroy the
        // window twice.
        m_window = XCB_WINDOW_NONE;
        sync();
    }

private:
    xcb_atom_t atom()
    {
        const char name[] = "_NET_WM_CM_S0";
        // The length leaves out the terminating zero: the array has 14 bytes, the name 13. The 0
        // before it (only_if_exists) has the server create the atom if no client has used it yet.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // A round trip: everything sent before it has reached the server.
    void sync()
    {
        // The server handles one client's requests in order, so this reply proves the earlier ones
        // were processed. Its contents do not matter.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

std::unique_ptr<QWidget> roundedSurface(QSize size)
{
    return std::make_unique<VantroSurfaceBackdrop>(
        size.width(), size.height(), 18, VantroTheme::Palette::canvas(), VantroTheme::Palette::border());
}

struct WindowCase {
    const char* name;
    // A factory rather than a widget, because the table below is initialised before main, when no
    // QApplication exists yet and no QWidget may be built.
    std::function<std::unique_ptr<QWidget>()> make;
};

const WindowCase windowCases[] = {
    { "floating window",
        [] {
            auto window = std::make_unique<FloatingWindow>(QSize(240, 140), QStringLiteral("shape.floating"));
            window->setContent(roundedSurface(window->size()));
            return std::unique_ptr<QWidget>(std::move(window));
        } },
    { "non-activating panel",
        [] {
            auto panel = std::make_unique<VantroNonactivatingPanel>();
            panel->setContentSize(QSize(360, 80));
            // The surface is built from the panel's current size, so setContentSize has to come
            // first.
            panel->setContent(roundedSurface(panel->size()));
            return std::unique_ptr<QWidget>(std::move(panel));
        } },
};

class WindowShapeIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the X server of the desktop session";
        // The windows' shaping and the tests' own queries go through this one presence object.
        WindowShape::setCompositorPresence(presence);
    }
    // The setting outlives the fixture, so it is reset here; this also runs after a skipped SetUp.
    void TearDown() override { WindowShape::setCompositorPresence(nullptr); }

    std::shared_ptr<X11CompositorPresence> presence = std::make_shared<X11CompositorPresence>();
};

TEST_F(WindowShapeIntegration, TheCheckFollowsTheSelectionOwner)
{
    CompositorSelectionOwner compositor;
    ASSERT_TRUE(compositor.connected());
    EXPECT_FALSE(presence->isCompositing()) << "a bare X server has no compositor";
    compositor.own();
    EXPECT_TRUE(presence->isCompositing());
    compositor.release();
    EXPECT_FALSE(presence->isCompositing()) << "the compositor went away";
}

TEST_F(WindowShapeIntegration, FramelessWindowsAreShapedOnlyWithoutACompositor)
{
    for (const WindowCase& row : windowCases) {
        SCOPED_TRACE(row.name);
        CompositorSelectionOwner compositor;
        ASSERT_TRUE(compositor.connected());
        // Made while the new client owns nothing, so the first show is without a compositor.
        const std::unique_ptr<QWidget> window = row.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Kept as the reference for the last step, which expects exactly this region again.
        const QRegion shape = window->mask();
        // The surface may sit inside room the window keeps for a shadow.
        const auto* surface = window->findChild<VantroSurfaceBackdrop*>();
        ASSERT_NE(surface, nullptr);
        const QRect card = surface->geometry();
        EXPECT_FALSE(shape.isEmpty()) << "no compositor: shaped";
        // QRect's corners are inclusive: a 240x140 rectangle at the origin ends at (239,139), so
        // the outermost pixels themselves are tested.
        for (const QRect& frame : { window->rect(), card })
            for (const QPoint corner :
                { frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight() })
                EXPECT_FALSE(shape.contains(corner))
                    << "corner " << corner.x() << "," << corner.y() << " cut out; the shape spans "
                    << shape.boundingRect().x() << "," << shape.boundingRect().y() << " "
                    << shape.boundingRect().width() << "x" << shape.boundingRect().height() << " in "
                    << shape.rectCount() << " rectangles";
        // The corner checks alone would also pass for a mask that is far too small; these two
        // points rule that out.
        EXPECT_TRUE(shape.contains(card.center()));
        EXPECT_TRUE(shape.contains(QPoint(card.center().x(), card.top()))) << "the top edge stays";

        // Hidden before the owner changes and shown afterwards, so each state is checked on a new
        // show, not on a window that stays visible.
        window->hide();
        compositor.own();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // An empty mask in Qt means that none is set, not that nothing is visible.
        EXPECT_TRUE(window->mask().isEmpty()) << "composited: translucent, unshaped";

        window->hide();
        compositor.release();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(window->mask(), shape) << "shaped again once the compositor is gone";
    }
}

} // namespace
} // namespace vantro
