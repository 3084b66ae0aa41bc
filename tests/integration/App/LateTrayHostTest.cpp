// Starts the real vantro binary on a real X server where no tray host runs yet, as on a desktop
// whose panel starts after the applications of the session, and then a tray host (trayer) five
// seconds later: the icon appears in it. When the host goes and another one starts (a panel
// restarting), the icon appears in the new host too. Meanwhile the window stays up and the
// process runs, and a quit still ends it with code 0.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "X11TestWindows.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

namespace {

using vantro::test::TreeWindow;

class LateTrayHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString app = qEnvironmentVariable("VANTRO_APP");
        ASSERT_FALSE(app.isEmpty()) << "VANTRO_APP names the binary under test";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "trayer is not installed";
        m_connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_connection), 0);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        ASSERT_EQ(trayOwner(), XCB_WINDOW_NONE) << "a tray host already runs on this display";

        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_application.setProcessChannelMode(QProcess::ForwardedChannels);
        m_application.setProcessEnvironment(environment);
        m_application.start(app, {});
        ASSERT_TRUE(m_application.waitForStarted(10'000));
        m_sinceStart.start();
    }

    void TearDown() override
    {
        for (QProcess* process : { &m_application, &m_host }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5'000);
            }
        }
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // The tray host as the test environment starts one.
    void startHost()
    {
        m_host.setProcessChannelMode(QProcess::ForwardedChannels);
        m_host.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("false"),
                QStringLiteral("--transparent"), QStringLiteral("false") });
        ASSERT_TRUE(m_host.waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return trayOwner() != XCB_WINDOW_NONE; }, 10'000))
            << "trayer never took the tray selection";
    }

    void stopHost()
    {
        m_host.terminate();
        ASSERT_TRUE(m_host.waitForFinished(10'000));
        ASSERT_TRUE(waitUntil([&] { return trayOwner() == XCB_WINDOW_NONE; }, 10'000));
    }

    // The window that holds the screen's tray selection, the mark of a running tray host.
    xcb_window_t trayOwner()
    {
        const xcb_atom_t selection = vantro::test::atom(m_connection, "_NET_SYSTEM_TRAY_S0");
        vantro::test::XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
            &free);
        return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    }

    std::optional<TreeWindow> trayIcon() { return vantro::test::embeddedTrayIcon(m_connection, m_root); }

    bool mainWindowShown()
    {
        std::vector<TreeWindow> all;
        vantro::test::collectWindows(m_connection, m_root, m_root, all);
        for (const TreeWindow& window : all) {
            if (window.topLevel && window.viewable && window.geometry.size() == QSize(720, 560))
                return true;
        }
        return false;
    }

    // Polls until `condition` holds while the application runs, or the time is up.
    bool waitUntil(const std::function<bool()>& condition, int milliseconds)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && m_application.state() == QProcess::Running) {
            if (condition())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QProcess m_application;
    QProcess m_host;
    QElapsedTimer m_sinceStart;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

TEST_F(LateTrayHostTest, TheIconAppearsInATrayHostThatStartsLaterAndInTheOneThatReplacesIt)
{
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(); }, 30'000)) << "the main window did not appear";
    // Five seconds after the start, with no host so far: no icon, and the window stays up.
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 5'000 - m_sinceStart.elapsed())));
    ASSERT_EQ(m_application.state(), QProcess::Running) << "vantro exited without a tray host";
    EXPECT_FALSE(trayIcon().has_value());
    EXPECT_TRUE(mainWindowShown());

    ASSERT_NO_FATAL_FAILURE(startHost());
    EXPECT_TRUE(waitUntil([&] { return trayIcon().has_value(); }, 20'000))
        << "no icon in the tray host that started after vantro";

    // The host goes (the icon with it) and another one starts: the icon comes back in it.
    ASSERT_NO_FATAL_FAILURE(stopHost());
    EXPECT_TRUE(waitUntil([&] { return !trayIcon().has_value(); }, 10'000));
    ASSERT_EQ(m_application.state(), QProcess::Running) << "vantro exited when the tray host went";
    ASSERT_NO_FATAL_FAILURE(startHost());
    EXPECT_TRUE(waitUntil([&] { return trayIcon().has_value(); }, 20'000))
        << "no icon in the tray host that replaced the first one";

    ASSERT_EQ(::kill(pid_t(m_application.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_application.waitForFinished(15'000));
    EXPECT_EQ(m_application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_application.exitCode(), 0);
}

} // namespace
