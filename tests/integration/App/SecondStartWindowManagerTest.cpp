// A second start of vantro, as a real second process, on a desktop with a window manager
// (openbox) and several workspaces: wherever the user left the main window (minimised, on
// another workspace, or both), the first process shows it restored, on the workspace the user
// is on, and active.
#include "X11TestWindows.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantro {
namespace {

using test::atom;

// Drives two processes of the application through a live window manager: the first owns the
// window, the test puts that window out of sight by client messages, and the second has to end
// while the first brings it back. Actions are only requests to the window manager, so their
// outcome is read back from window properties and polled. The constant is the ICCCM iconic state,
// both sent to minimise a window and compared with what the window manager records.
constexpr uint32_t iconicState = 3;

QProcessEnvironment applicationEnvironment()
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Tests the condition before the deadline, so it runs at least once and once more after the last
// sleep. A condition that blocks can overrun the limit.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

class SecondStartWindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = qEnvironmentVariable("VANTRO_APP");
        ASSERT_FALSE(m_app.isEmpty()) << "VANTRO_APP names the binary under test";
        m_connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_connection), 0);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        ASSERT_FALSE(test::propertyBytes(
            m_connection, m_root, atom(m_connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW)
                         .isEmpty())
            << "no window manager runs";
        // The cases use workspaces 0 and 1. A missing property counts as 0 and fails here.
        ASSERT_GE(cardinal(m_root, "_NET_NUMBER_OF_DESKTOPS").value_or(0), 2u) << "one workspace only";
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
        // The current workspace belongs to the window manager and outlives the test. The next case
        // expects its window to open on workspace 0, so this goes back there while the connection
        // is still open.
        switchToWorkspace(0);
        xcb_disconnect(m_connection);
    }

    std::optional<uint32_t> cardinal(xcb_window_t window, const char* name) const
    {
        const QByteArray bytes
            = test::propertyBytes(m_connection, window, atom(m_connection, name), XCB_ATOM_CARDINAL);
        // An absent property gives no value rather than 0, because 0 is a real answer here: the
        // first workspace.
        if (bytes.size() < 4)
            return std::nullopt;
        uint32_t value = 0;
        std::memcpy(&value, bytes.constData(), 4);
        return value;
    }

    std::vector<xcb_window_t> windowList(xcb_window_t of, const char* name) const
    {
        const QByteArray bytes
            = test::propertyBytes(m_connection, of, atom(m_connection, name), XCB_ATOM_WINDOW);
        // Each window id takes 4 bytes, so 12 bytes give 3 windows; an absent property gives an
        // empty list.
        std::vector<xcb_window_t> windows(size_t(bytes.size()) / 4);
        if (!windows.empty())
            std::memcpy(windows.data(), bytes.constData(), windows.size() * 4);
        return windows;
    }

    // The main window among the window manager's clients: the first process's, titled Vantro.
    std::optional<xcb_window_t> mainWindow() const
    {
        const xcb_atom_t utf8 = atom(m_connection, "UTF8_STRING");
        for (const xcb_window_t client : windowList(m_root, "_NET_CLIENT_LIST")) {
            // A client without this property compares unequal and is skipped. The process id also
            // keeps out a window of the same title from another process.
            if (cardinal(client, "_NET_WM_PID") != uint32_t(m_process.processId()))
                continue;
            if (test::propertyBytes(m_connection, client, atom(m_connection, "_NET_WM_NAME"), utf8)
                == "Vantro")
                return client;
        }
        return std::nullopt;
    }

    bool viewable(xcb_window_t window) const
    {
        test::XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &free);
        // Viewable means that the window and all its ancestors are mapped, so a window inside an
        // unmapped frame does not count. No reply, as for a window that is gone, reads as not
        // viewable.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool minimised(xcb_window_t window) const
    {
        const xcb_atom_t wmState = atom(m_connection, "WM_STATE");
        // The property's type is the WM_STATE atom itself, hence the same atom twice. Its first
        // 32-bit value is the state; if it is missing, value stays 0 and the window counts as not
        // minimised.
        const QByteArray state = test::propertyBytes(m_connection, window, wmState, wmState);
        uint32_t value = 0;
        if (state.size() >= 4)
            std::memcpy(&value, state.constData(), 4);
        return value == iconicState;
    }

    std::optional<xcb_window_t> activeWindow() const
    {
        const std::vector<xcb_window_t> active = windowList(m_root, "_NET_ACTIVE_WINDOW");
        return active.empty() ? std::nullopt : std::optional(active.front());
    }

    // What a pager or a task bar sends to the window manager.
    void askWindowManager(xcb_window_t window, const char* type, std::vector<uint32_t> data) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(m_connection, type);
        // The message carries exactly five 32-bit values, 20 bytes. Shorter lists are padded with
        // zeros, so the copy below never reads past the vector.
        data.resize(5);
        std::memcpy(event.data.data32, data.data(), sizeof(event.data.data32));
        // The event names the window concerned but is sent to the root with these masks, which is
        // how it reaches the window manager.
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        // xcb buffers requests; without the flush the message could stay in this process while the
        // caller waits for its effect.
        xcb_flush(m_connection);
    }

    void minimise(xcb_window_t window) const { askWindowManager(window, "WM_CHANGE_STATE", { iconicState }); }

    bool switchToWorkspace(uint32_t workspace) const
    {
        askWindowManager(m_root, "_NET_CURRENT_DESKTOP", { workspace, XCB_CURRENT_TIME });
        return waitUntil([&] { return cardinal(m_root, "_NET_CURRENT_DESKTOP") == workspace; });
    }

    QString m_app;
    QProcess m_process;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

struct Left {
    std::string name;
    bool minimised;
    bool userOnAnotherWorkspace;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const Left& left, std::ostream* os) { *os << left.name; }
};

class WhereTheWindowWasLeft : public SecondStartWindowManagerTest,
                              public ::testing::WithParamInterface<Left> { };

TEST_P(WhereTheWindowWasLeft, ASecondStartBringsItBackRestoredOnTheCurrentWorkspaceAndActive)
{
    // Only stdout is forwarded; stderr stays readable here, since the progress lines awaited below
    // are taken from it.
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_process.setProcessEnvironment(applicationEnvironment());
    m_process.start(m_app, { QStringLiteral("--verbose") });
    ASSERT_TRUE(m_process.waitForStarted(10'000));
    // The first start raises and activates its window while it starts; the user acts on the
    // window once it has settled: launched, and active as far as the process itself knows. The
    // window manager marks the window active as it maps it, and the activation the process
    // asked for goes out only once the process sees its window mapped, which on a busy machine
    // can be after its launch: a window minimised before that comes back.
    QByteArray printed;
    // Searches everything printed so far, so a line that arrived in the same read as an earlier
    // one is still found.
    const auto said = [&](const char* line) {
        return waitUntil(
            [&] {
                m_process.waitForReadyRead(20);
                printed += m_process.readAllStandardError();
                return printed.contains(line);
            },
            20'000);
    };
    ASSERT_TRUE(said("vantro: launch done")) << printed.toStdString();
    ASSERT_TRUE(said("vantro: window active")) << printed.toStdString();
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitUntil([&] {
        // Each poll looks the window up again, and the short circuit guards the dereference. The
        // id found here is used to the end, so the second start must bring back this same window.
        return (window = mainWindow()) && viewable(*window) && activeWindow() == window;
    })) << "the main window did not appear active";
    ASSERT_EQ(cardinal(*window, "_NET_WM_DESKTOP"), 0u);

    if (GetParam().minimised) {
        minimise(*window);
        ASSERT_TRUE(waitUntil([&] { return minimised(*window) && !viewable(*window); }))
            << "not minimised\n" << printed.toStdString();
    }
    if (GetParam().userOnAnotherWorkspace)
        ASSERT_TRUE(switchToWorkspace(1));
    // The workspace where the window must end up: for OnAnotherWorkspace it starts on 0, the user
    // moves to 1, and 1 is expected.
    const uint32_t workspace = GetParam().userOnAnotherWorkspace ? 1 : 0;
    // Without this wait, the check for the active window after the second start could pass on the
    // state from before it.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() != window; })) << "the window stayed active";

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.setProcessEnvironment(applicationEnvironment());
    second.start(m_app, {});
    ASSERT_TRUE(second.waitForFinished(15'000)) << "a second start kept running";
    EXPECT_EQ(second.exitCode(), 0);

    // The first process and the window manager may still be reacting after the second process has
    // exited, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return viewable(*window) && !minimised(*window); }))
        << "the window was not shown again";
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window; })) << "the window is not active";
    EXPECT_EQ(cardinal(*window, "_NET_WM_DESKTOP"), workspace) << "the window is not on the user's workspace";
    // Rules out the other way to make the window visible, which is switching the user back to
    // workspace 0.
    EXPECT_EQ(cardinal(m_root, "_NET_CURRENT_DESKTOP"), workspace)
        << "the user was taken to another workspace";
    EXPECT_EQ(m_process.state(), QProcess::Running);
}

// The combination with both flags false is left out: the window would stay active and the wait
// before the second start would fail. The names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Left, WhereTheWindowWasLeft,
    ::testing::Values(Left { "Minimised", true, false }, Left { "OnAnotherWorkspace", false, true },
        Left { "MinimisedOnAnotherWorkspace", true, true }),
    [](const ::testing::TestParamInfo<Left>& info) { return info.param.name; });

} // namespace
} // namespace vantro
