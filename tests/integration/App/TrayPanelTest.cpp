// Starts the real vantro binary on a real X server with a tray host (trayer) and uses its tray
// icon as a person would, clicking with the pointer: a click shows the 360 x 220 tray panel by
// the icon, its open row brings back the closed main window, and its quit row ends the process
// through the deferred quit with code 0, as do the quit keys while the panel is up.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "X11TestWindows.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

template <typename T> using Reply = vantro::test::XcbReply<T>;
using vantro::test::atom;
using Window = vantro::test::TreeWindow;

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool click(QPoint at)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

class TrayPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString app = qEnvironmentVariable("VANTRO_APP");
        ASSERT_FALSE(app.isEmpty()) << "VANTRO_APP names the binary under test";
        m_connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_connection), 0);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setProcessEnvironment(environment);
        m_process.start(app, {});
        ASSERT_TRUE(m_process.waitForStarted(10'000));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    std::vector<Window> windows()
    {
        std::vector<Window> all;
        vantro::test::collectWindows(m_connection, m_root, m_root, all);
        return all;
    }

    // Polls the window tree until `pick` finds a window, or the time is up.
    std::optional<Window> waitFor(
        const std::function<std::optional<Window>()>& pick, int milliseconds = 20'000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (std::optional<Window> found = pick())
                return found;
            QThread::msleep(50);
        }
        return std::nullopt;
    }

    std::optional<Window> trayIcon() { return vantro::test::embeddedTrayIcon(m_connection, m_root); }

    // The windows under the pointer, from the root's child down to the deepest.
    std::vector<xcb_window_t> windowsUnderPointer()
    {
        std::vector<xcb_window_t> chain;
        xcb_window_t window = m_root;
        for (;;) {
            Reply<xcb_query_pointer_reply_t> pointer(
                xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, window), nullptr),
                &free);
            if (!pointer || pointer->child == XCB_WINDOW_NONE)
                return chain;
            window = pointer->child;
            chain.push_back(window);
        }
    }

    // Clicks the application's tray icon where it is at the click: the icon found, the pointer
    // moved onto its middle, and the click made once the pointer rests on it. The tray host
    // lays its icons out again when one comes or goes (the previous case's icon, say), and on
    // a loaded machine that can end after the icon was first seen, somewhere else. The icon
    // clicked, or nothing when the pointer never rested on it within the time.
    std::optional<Window> clickTrayIcon(std::string* tried)
    {
        QDeadlineTimer deadline(20'000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            const std::optional<Window> icon = trayIcon();
            if (icon
                && xdotool({ QStringLiteral("mousemove"), QString::number(icon->geometry.center().x()),
                    QString::number(icon->geometry.center().y()) })) {
                const std::vector<xcb_window_t> under = windowsUnderPointer();
                const std::optional<Window> now = trayIcon();
                if (std::ranges::find(under, icon->id) != under.end() && now
                    && now->geometry == icon->geometry)
                    return xdotool({ QStringLiteral("click"), QStringLiteral("1") }) ? icon : std::nullopt;
                *tried = QStringLiteral("icon 0x%1 at %2,%3, pointer on 0x%4")
                             .arg(icon->id, 0, 16)
                             .arg(icon->geometry.center().x())
                             .arg(icon->geometry.center().y())
                             .arg(under.empty() ? m_root : under.back(), 0, 16)
                             .toStdString();
            }
            QThread::msleep(100);
        }
        return std::nullopt;
    }

    bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20'000)
    {
        return waitFor(
            [&] { return condition() ? std::optional<Window>(Window {}) : std::nullopt; }, milliseconds)
            .has_value();
    }

    // A top-level window of that size, mapped or not.
    std::optional<Window> topLevelOfSize(QSize size, bool viewable)
    {
        for (const Window& window : windows()) {
            if (window.topLevel && window.geometry.size() == size && window.viewable == viewable)
                return window;
        }
        return std::nullopt;
    }

    // For failure messages: the top-level windows now.
    std::string describeTopLevels()
    {
        std::string text;
        for (const Window& window : windows()) {
            if (window.topLevel) {
                text += QStringLiteral("0x%1 %2x%3+%4+%5 %6\n")
                            .arg(window.id, 0, 16)
                            .arg(window.geometry.width())
                            .arg(window.geometry.height())
                            .arg(window.geometry.x())
                            .arg(window.geometry.y())
                            .arg(window.viewable ? QStringLiteral("viewable") : QStringLiteral("unmapped"))
                            .toStdString();
            }
        }
        return text;
    }

    std::optional<Window> panel(bool viewable = true) { return topLevelOfSize(QSize(360, 220), viewable); }
    std::optional<Window> mainWindow(bool viewable) { return topLevelOfSize(QSize(720, 560), viewable); }

    void closeWindow(xcb_window_t window) { vantro::test::askToClose(m_connection, window); }

    void screenshot(const Window& window, const QString& name)
    {
        const QString directory
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(directory);
        const QString path = QDir(directory).filePath(name);
        QFile::remove(path);
        EXPECT_EQ(QProcess::execute(QStringLiteral("import"),
                      { QStringLiteral("-window"), QString::number(window.id), path }),
            0);
    }

    QProcess m_process;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

TEST_F(TrayPanelTest, AClickOnTheTrayIconShowsThePanelWhoseOpenRowBringsBackTheWindow)
{
    const std::optional<Window> main = waitFor([&] { return mainWindow(true); });
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    const std::optional<Window> icon = waitFor([&] { return trayIcon(); });
    ASSERT_TRUE(icon.has_value()) << "the tray host shows no icon of the application";

    // The main window closed: the tray is the way back.
    closeWindow(main->id);
    // (Hidden, the window may lose its X window until it is shown again: no viewable one is left.)
    ASSERT_TRUE(waitUntil([&] { return !mainWindow(true); })) << describeTopLevels();
    ASSERT_EQ(m_process.state(), QProcess::Running) << "closing the window quit the application";

    std::string tried;
    const std::optional<Window> clicked = clickTrayIcon(&tried);
    ASSERT_TRUE(clicked.has_value()) << "the pointer never rested on the tray icon: " << tried;
    const std::optional<Window> shown = waitFor([&] { return panel(); });
    ASSERT_TRUE(shown.has_value()) << "no 360 x 220 panel appeared after the click\n" << describeTopLevels();
    // The tray sits at the top of the screen: the panel hangs below the icon, inside the screen.
    EXPECT_GT(shown->geometry.top(), clicked->geometry.bottom());
    EXPECT_LE(shown->geometry.top() - clicked->geometry.bottom(), 12);
    EXPECT_GE(shown->geometry.left(), 0);
    EXPECT_LE(shown->geometry.right(), 1280);
    EXPECT_TRUE(waitUntil(
        [&] {
            return vantro::test::windowShowsContent(m_connection, shown->id,
                uint16_t(shown->geometry.width()), uint16_t(shown->geometry.height()));
        },
        10'000))
        << "the panel showed nothing but its background";
    screenshot(*shown, QStringLiteral("TrayPanelUnconfigured.png"));

    // The open row (the upper of the two rows) brings the main window back.
    ASSERT_TRUE(click(shown->geometry.topLeft() + QPoint(180, 96 + 26)));
    EXPECT_TRUE(waitFor([&] { return mainWindow(true); }).has_value())
        << "the open row did not show the window";
    EXPECT_TRUE(waitUntil([&] { return !panel(); }, 5'000)) << "the panel stayed open";
    EXPECT_EQ(m_process.state(), QProcess::Running) << "the open row ended the application";
}

// Both ways out of the panel, each from a panel the first click on the icon showed (a click
// right after a row closed the panel is taken for the closing click: the panel's own unit
// test covers that window of time with a fake clock).
enum class QuitWay { quitRow, quitKeys };

class TrayPanelQuitTest : public TrayPanelTest, public ::testing::WithParamInterface<QuitWay> { };

TEST_P(TrayPanelQuitTest, QuitsThroughTheDeferredQuitWithCodeZero)
{
    const std::optional<Window> main = waitFor([&] { return mainWindow(true); });
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    const std::optional<Window> icon = waitFor([&] { return trayIcon(); });
    ASSERT_TRUE(icon.has_value()) << "the tray host shows no icon of the application";
    // The main window's own quit keys are out of play once it is closed.
    closeWindow(main->id);
    ASSERT_TRUE(waitUntil([&] { return !mainWindow(true); })) << describeTopLevels();

    std::string tried;
    ASSERT_TRUE(clickTrayIcon(&tried).has_value()) << "the pointer never rested on the tray icon: " << tried;
    const std::optional<Window> shown = waitFor([&] { return panel(); });
    ASSERT_TRUE(shown.has_value()) << "no panel after the click\n" << describeTopLevels();
    if (GetParam() == QuitWay::quitRow) {
        // The quit row, the lower of the two.
        ASSERT_TRUE(click(shown->geometry.topLeft() + QPoint(180, 157 + 26)));
        ASSERT_TRUE(m_process.waitForFinished(10'000)) << "the quit row did not end the process";
    } else {
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") }));
        ASSERT_TRUE(m_process.waitForFinished(10'000)) << "Ctrl+Q in the panel did not end the process";
    }
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Panel, TrayPanelQuitTest, ::testing::Values(QuitWay::quitRow, QuitWay::quitKeys),
    [](const ::testing::TestParamInfo<QuitWay>& info) {
        return std::string(info.param == QuitWay::quitRow ? "QuitRow" : "QuitKeys");
    });

} // namespace
