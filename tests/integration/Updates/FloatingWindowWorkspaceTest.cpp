// The floating windows (update, diagnostics consent, result fallback) under openbox with several
// workspaces: each is shown on every one (it stays viewable when the user switches away, unlike
// an ordinary window), and the ones that come up during a dictation never take the focus from
// the window the user is typing in.
#include "Platform/Clipboard/PasteboardWriting.h"
#include "Platform/Display/FakeFocusedScreenLocator.h"
#include "Platform/X11/X11Connection.h"
#include "UI/DiagnosticReportWindowController.h"
#include "UI/OverlayPanel.h"
#include "UI/ResultFallbackController.h"
#include "UI/ResultFallbackWindow.h"
#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "Updates/SoftwareUpdateCoordinator.h"

#include "support/EventLoop.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vantro {
namespace {

// Takes the first screen from the setup data received when the connection was opened, so it costs
// no round trip. The desktop properties are read from this root and the switch request is sent to
// it.
xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Reads a property stored as a list of 32-bit values. The type is a parameter because the same
// layout serves numbers (`_NET_WM_DESKTOP`) and lists of atoms (`_NET_SUPPORTED`,
// `_NET_WM_STATE`). A failed request, a missing property or one of another type gives an empty
// list.
std::vector<std::uint32_t> cardinals(
    xcb_connection_t* connection, xcb_window_t window, const char* name, xcb_atom_t type)
{
    const xcb_atom_t property = existingAtom(connection, name);
    // The length is counted in 32-bit units, so at most 64 values (256 bytes) come back.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr));
    // A property that does not exist still gets a reply, with format 0; the pointer alone would
    // not tell.
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The reply gives its length in bytes: 8 bytes make 2 values. They are copied out here because
    // the reply is freed on return.
    return { values, values + xcb_get_property_value_length(reply.get()) / 4 };
}

// An absent property reads as 0, just like a stored 0, so a caller that must tell them apart needs
// the list itself.
std::uint32_t firstOf(const std::vector<std::uint32_t>& values)
{
    return values.empty() ? 0 : values.front();
}

// Viewable means that the window and all its ancestors are mapped. A window that is itself mapped
// inside an unmapped frame therefore counts as out of sight. A failed request reads as not
// viewable.
bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Asks the window manager to switch, as a pager would; the root property is not written here. The
// change happens later, so a caller that depends on it has to wait for `_NET_CURRENT_DESKTOP`.
void switchToDesktop(xcb_connection_t* connection, std::uint32_t desktop)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = rootOf(connection);
    event.type = existingAtom(connection, "_NET_CURRENT_DESKTOP");
    event.data.data32[0] = desktop;
    // With these masks the server passes the event to the clients that selected substructure
    // events on the root, which is how the window manager gets it.
    xcb_send_event(connection, 0, rootOf(connection),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    // Requests are buffered on the client side. The last switch of the test is followed by no wait
    // for a reply that would send it out.
    xcb_flush(connection);
}

SoftwareUpdateItem item()
{
    SoftwareUpdateItem value;
    value.version = QStringLiteral("2.1");
    value.build = QStringLiteral("210");
    value.displaySize = QStringLiteral("15.7 MB");
    value.releaseNotes = { QStringLiteral("修复若干问题|Fixed several issues") };
    value.requirement = SoftwareUpdateRequirement::regular();
    return value;
}

// The retry prompt and the clipboard are not reached here: the window is only shown.
class IdlePanel final : public OverlayPanel {
public:
    // The panel owns its content: setting another one deletes the widget an earlier `content()`
    // call returned.
    void setContent(std::unique_ptr<QWidget> content) override { m_content = std::move(content); }
    QWidget* content() const override { return m_content.get(); }
    void setContentSize(QSize size) override { m_size = size; }
    void setFrameOrigin(QPoint origin) override { m_origin = origin; }
    QPoint frameOrigin() const override { return m_origin; }
    QSize contentSize() const override { return m_size; }
    bool isPanelVisible() const override { return false; }
    void orderFrontRegardless() override { }
    void orderOut() override { }

private:
    std::unique_ptr<QWidget> m_content;
    QSize m_size;
    QPoint m_origin;
};

class IgnoredPasteboard final : public PasteboardWriting {
public:
    void writePlainText(const QString&) override { }
};

// A shown floating window and whatever keeps it alive.
struct ShownWindow {
    // The type is erased but the deleter is kept, so dropping the last copy still destroys the
    // real owner properly.
    std::shared_ptr<void> owner;
    // Borrowed from the controller behind `owner`; not to be used once that is gone.
    QWidget* window = nullptr;
};

struct FloatingWindowCase {
    const char* name;
    // Called in the test body, so listing the cases creates no widgets.
    std::function<ShownWindow()> show;
    // The update and consent windows come up while a dictation is busy and must leave the
    // focus where the user types. The result fallback appears once the dictation has ended
    // and is activated on purpose: the user copies the text from it.
    bool takesFocus;

    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const FloatingWindowCase& value, std::ostream* out) { *out << value.name; }
};

ShownWindow showUpdateWindow()
{
    struct Owner {
        std::shared_ptr<SoftwareUpdateCoordinator> coordinator = std::make_shared<SoftwareUpdateCoordinator>(
            [] {}, [] {}, [] { return DictationState::idle(); });
        // Declared after the coordinator because its initializer uses it; members are built in
        // declaration order.
        SoftwareUpdateWindowController controller { coordinator, [] { return VantroLanguage::english; }, true,
            [] { return true; } };
    };
    auto owner = std::make_shared<Owner>();
    owner->controller.present(SoftwareUpdatePhase::available(item()));
    return { owner, owner->controller.window() };
}

ShownWindow showConsentWindow()
{
    auto controller = std::make_shared<DiagnosticReportWindowController>(
        [] { return VantroLanguage::english; }, DiagnosticReportControllerActions {}, [] { return true; });
    controller->present(DiagnosticReportViewState::prompt(true));
    return { controller, controller->window() };
}

ShownWindow showResultFallbackWindow()
{
    // The controller comes last: it is built from the three members above it and destroyed before
    // them.
    struct Owner {
        IgnoredPasteboard pasteboard;
        IdlePanel prompt;
        FakeFocusedScreenLocator screens { QRect(0, 0, 1024, 768) };
        ResultFallbackController controller { pasteboard, prompt, screens };
    };
    auto owner = std::make_shared<Owner>();
    owner->controller.show(QStringLiteral("text that could not be written"), VantroLanguage::english, {}, {});
    return { owner, owner->controller.window() };
}

class FloatingWindowWorkspaceTest : public testing::TestWithParam<FloatingWindowCase> { };

TEST_P(FloatingWindowWorkspaceTest, IsOnEveryWorkspaceAndLeavesTheFocusWhereItBelongs)
{
    xcb_connection_t* connection = applicationX11Connection();
    ASSERT_NE(connection, nullptr) << "runs on X11";
    const xcb_window_t root = rootOf(connection);
    // The window manager publishes this in its own time, hence the polling. A property not yet set
    // reads as 0 and cannot pass for two workspaces.
    ASSERT_TRUE(test::runUntil([&] {
        return firstOf(cardinals(connection, root, "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL)) >= 2;
    })) << "the window manager offers several workspaces";
    // The editor has to open on workspace 0, since the switch to 1 is what hides it later. An
    // earlier case ends by asking for workspace 0 without waiting for it.
    ASSERT_TRUE(test::runUntil([&] {
        return firstOf(cardinals(connection, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL)) == 0;
    }));

    // Where the user types.
    QWidget editor;
    editor.resize(300, 200);
    editor.show();
    editor.activateWindow();
    const auto editorWindow = static_cast<xcb_window_t>(editor.winId());
    // The floating window is shown only after the editor is active; otherwise the focus check
    // below would have no known starting point.
    ASSERT_TRUE(
        test::runUntil([&] { return rootWindowProperty(connection, "_NET_ACTIVE_WINDOW") == editorWindow; }));

    const ShownWindow shown = GetParam().show();
    ASSERT_NE(shown.window, nullptr);
    const auto floatingWindow = static_cast<xcb_window_t>(shown.window->winId());
    // 0xFFFFFFFF is the value that stands for all desktops; an ordinary window would carry its own
    // index, such as 0.
    ASSERT_TRUE(test::runUntil([&] {
        return cardinals(connection, floatingWindow, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL)
            == std::vector<std::uint32_t> { 0xFFFFFFFF }
        && isViewable(connection, floatingWindow);
    })) << "on every workspace, as the window manager records it: desktop "
        << firstOf(cardinals(connection, floatingWindow, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL));
    // Where the window manager knows the sticky state, the window has it too.
    const xcb_atom_t sticky = existingAtom(connection, "_NET_WM_STATE_STICKY");
    const auto supported = cardinals(connection, root, "_NET_SUPPORTED", XCB_ATOM_ATOM);
    // A window manager that does not list the state is not held to it; the desktop value above has
    // already been checked.
    if (sticky != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), sticky) != supported.end()) {
        const auto states = cardinals(connection, floatingWindow, "_NET_WM_STATE", XCB_ATOM_ATOM);
        EXPECT_NE(std::find(states.begin(), states.end(), sticky), states.end());
    }
    if (GetParam().takesFocus) {
        // Activation goes through the window manager, so it is waited for. The other branch reads
        // the focus once, after the floating window has been seen viewable.
        EXPECT_TRUE(test::runUntil([&] {
            return rootWindowProperty(connection, "_NET_ACTIVE_WINDOW") == floatingWindow;
        })) << "the window the user acts on next has the focus";
    } else {
        EXPECT_EQ(rootWindowProperty(connection, "_NET_ACTIVE_WINDOW"), editorWindow)
            << "the focus stays in the editor";
    }

    // Another workspace: the editor is out of sight, the floating window is not.
    switchToDesktop(connection, 1);
    // Waiting for the editor to vanish as well shows that the switch has really taken effect,
    // which gives the next check its meaning.
    ASSERT_TRUE(test::runUntil([&] {
        return firstOf(cardinals(connection, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL)) == 1
            && !isViewable(connection, editorWindow);
    }));
    EXPECT_TRUE(isViewable(connection, floatingWindow));
    // The workspace outlives this test, so the next case needs it put back.
    switchToDesktop(connection, 0);
    shown.window->hide();
}

// The names become the suffix of each test name, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(FloatingWindows, FloatingWindowWorkspaceTest,
    testing::Values(FloatingWindowCase { "UpdateWindow", showUpdateWindow, false },
        FloatingWindowCase { "DiagnosticsConsentWindow", showConsentWindow, false },
        FloatingWindowCase { "ResultFallbackWindow", showResultFallbackWindow, true }),
    [](const testing::TestParamInfo<FloatingWindowCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
