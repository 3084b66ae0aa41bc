// The update window under openbox with several workspaces: it is shown on every one (it stays
// viewable when the user switches away, unlike an ordinary window) and never takes the focus
// from the window the user is typing in.
#include "Platform/X11/X11Connection.h"
#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "Updates/SoftwareUpdateCoordinator.h"

#include "support/EventLoop.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantro {
namespace {

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::vector<std::uint32_t> cardinals(
    xcb_connection_t* connection, xcb_window_t window, const char* name, xcb_atom_t type)
{
    const xcb_atom_t property = existingAtom(connection, name);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return { values, values + xcb_get_property_value_length(reply.get()) / 4 };
}

std::uint32_t firstOf(const std::vector<std::uint32_t>& values)
{
    return values.empty() ? 0 : values.front();
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

void switchToDesktop(xcb_connection_t* connection, std::uint32_t desktop)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = rootOf(connection);
    event.type = existingAtom(connection, "_NET_CURRENT_DESKTOP");
    event.data.data32[0] = desktop;
    xcb_send_event(connection, 0, rootOf(connection),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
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

TEST(FloatingWindowWorkspaceTest, TheUpdateWindowIsOnEveryWorkspaceAndLeavesTheFocusAlone)
{
    xcb_connection_t* connection = applicationX11Connection();
    ASSERT_NE(connection, nullptr) << "runs on X11";
    const xcb_window_t root = rootOf(connection);
    ASSERT_TRUE(test::runUntil([&] {
        return firstOf(cardinals(connection, root, "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL)) >= 2;
    })) << "the window manager offers several workspaces";

    // Where the user types.
    QWidget editor;
    editor.resize(300, 200);
    editor.show();
    editor.activateWindow();
    const auto editorWindow = static_cast<xcb_window_t>(editor.winId());
    ASSERT_TRUE(
        test::runUntil([&] { return rootWindowProperty(connection, "_NET_ACTIVE_WINDOW") == editorWindow; }));

    const auto coordinator
        = std::make_shared<SoftwareUpdateCoordinator>([] {}, [] {}, [] { return DictationState::idle(); });
    // Dictation is busy: the window comes up without being activated.
    SoftwareUpdateWindowController controller(
        coordinator, [] { return VantroLanguage::english; }, true, [] { return true; });
    controller.present(SoftwareUpdatePhase::available(item()));
    ASSERT_NE(controller.window(), nullptr);
    const auto updateWindow = static_cast<xcb_window_t>(controller.window()->winId());
    ASSERT_TRUE(test::runUntil([&] {
        return cardinals(connection, updateWindow, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL)
            == std::vector<std::uint32_t> { 0xFFFFFFFF }
        && isViewable(connection, updateWindow);
    })) << "on every workspace, as the window manager records it: desktop "
        << firstOf(cardinals(connection, updateWindow, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL));
    // Where the window manager knows the sticky state, the window has it too.
    const xcb_atom_t sticky = existingAtom(connection, "_NET_WM_STATE_STICKY");
    const auto supported = cardinals(connection, root, "_NET_SUPPORTED", XCB_ATOM_ATOM);
    if (sticky != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), sticky) != supported.end()) {
        const auto states = cardinals(connection, updateWindow, "_NET_WM_STATE", XCB_ATOM_ATOM);
        EXPECT_NE(std::find(states.begin(), states.end(), sticky), states.end());
    }
    EXPECT_EQ(rootWindowProperty(connection, "_NET_ACTIVE_WINDOW"), editorWindow)
        << "the focus stays in the editor";

    // Another workspace: the editor is out of sight, the update window is not.
    switchToDesktop(connection, 1);
    ASSERT_TRUE(test::runUntil([&] {
        return firstOf(cardinals(connection, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL)) == 1
            && !isViewable(connection, editorWindow);
    }));
    EXPECT_TRUE(isViewable(connection, updateWindow));
    switchToDesktop(connection, 0);
}

} // namespace
} // namespace vantro
