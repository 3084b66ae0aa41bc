// Starts the real vantro binary on a real X server with a session bus and checks what a person
// sees: one top-level window named "Vantro" at the fixed 720 x 560 size, one process per
// session (a later start that cannot reach the first one says so, or starts when the first
// has gone), a window that closes without quitting, and a clean exit on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "X11TestWindows.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct WindowInfo {
    xcb_window_t id = 0;
    QString title;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

QString textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    return QString::fromUtf8(vantro::test::propertyBytes(c, window, property, type));
}

using vantro::test::atom;

// The process that made a window (_NET_WM_PID), or 0.
qint64 windowProcess(xcb_connection_t* c, xcb_window_t window)
{
    const QByteArray bytes
        = vantro::test::propertyBytes(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (bytes.size() != 4)
        return 0;
    quint32 pid = 0;
    std::memcpy(&pid, bytes.constData(), 4);
    return pid;
}

// The application's top-level window with that title (of that process, when one is given).
// Qt also names a few helper windows (1 x 1, never mapped) after the application: the largest
// one is the main window.
std::optional<WindowInfo> findWindowTitled(
    xcb_connection_t* c, xcb_window_t root, const QString& wanted, qint64 process = 0)
{
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    auto cookie = xcb_query_tree(c, root);
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, cookie, nullptr), &free);
    if (!tree)
        return std::nullopt;
    std::optional<WindowInfo> found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        QString title = textProperty(c, children[i], netWmName, utf8);
        if (title.isEmpty())
            title = textProperty(c, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (title != wanted || (process != 0 && windowProcess(c, children[i]) != process))
            continue;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &free);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &free);
        if (!geometry || !attributes)
            continue;
        const WindowInfo info { children[i], title, geometry->width, geometry->height,
            attributes->map_state == XCB_MAP_STATE_VIEWABLE };
        if (!found || info.width * info.height > found->width * found->height)
            found = info;
    }
    return found;
}

// The desktop's notification server, played by the test on the session bus: records the
// body of every notification it is asked to show.
class RecordingNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body, const QStringList&,
        const QVariantMap&, int)
    {
        bodies << body;
        return uint(bodies.size());
    }
};

// Waits for `process` to end while this process keeps answering on the bus.
bool finishWhileServing(QProcess& process, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (process.waitForFinished(20))
            return true;
    }
    return false;
}

// Kills a process it was given when it goes, whatever the test's outcome.
struct KillOnExit {
    QProcess& process;
    ~KillOnExit()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5'000);
        }
    }
};

QProcessEnvironment applicationEnvironment()
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// One X connection for the test and the running application under test.
class ApplicationLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = qEnvironmentVariable("VANTRO_APP");
        ASSERT_FALSE(m_app.isEmpty()) << "VANTRO_APP names the binary under test";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "this suite runs on a real X server";
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        ASSERT_EQ(xcb_connection_has_error(m_connection), 0);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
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

    void start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setProcessEnvironment(applicationEnvironment());
        m_process.start(m_app, {});
        ASSERT_TRUE(m_process.waitForStarted(10'000));
    }

    // The main window once it is in the wanted map state (or whatever was last seen).
    std::optional<WindowInfo> waitForWindow(bool viewable, int milliseconds = 20'000)
    {
        return waitForWindowOf(m_process, viewable, milliseconds, false);
    }

    // `ownWindowOnly`: only a window that names the process as its maker.
    std::optional<WindowInfo> waitForWindowOf(
        const QProcess& process, bool viewable, int milliseconds = 20'000, bool ownWindowOnly = true)
    {
        std::optional<WindowInfo> window;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            window = findWindowTitled(
                m_connection, m_root, QStringLiteral("Vantro"), ownWindowOnly ? process.processId() : 0);
            if (window && window->viewable == viewable)
                break;
            QThread::msleep(50);
        }
        return window;
    }

    void askToClose(xcb_window_t window) { vantro::test::askToClose(m_connection, window); }

    QString m_app;
    QProcess m_process;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

TEST_F(ApplicationLaunchTest, ShowsTheFixedSizeMainWindowOfTheUnconfiguredBuild)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::optional<WindowInfo> window = waitForWindow(true);

    ASSERT_EQ(m_process.state(), QProcess::Running)
        << "vantro exited early with code " << m_process.exitCode();
    ASSERT_TRUE(window.has_value()) << "no top-level window titled Vantro appeared";
    EXPECT_TRUE(window->viewable);
    EXPECT_EQ(window->width, 720);
    EXPECT_EQ(window->height, 560);

    // The build under test has no service configuration: the window says so. A picture of it
    // goes into the build tree for a person to look at, once the application has drawn it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return vantro::test::windowShowsContent(
                m_connection, window->id, uint16_t(window->width), uint16_t(window->height));
        },
        10'000))
        << "the window showed nothing but its background";
    const QString directory
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(QStringLiteral("ApplicationSetupUnavailable.png"));
    QFile::remove(path);
    const int captured = QProcess::execute(
        QStringLiteral("import"), { QStringLiteral("-window"), QString::number(window->id), path });
    EXPECT_EQ(captured, 0);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ApplicationLaunchTest, AWindowResizedFromOutsideReturnsToItsFixedSize)
{
    // No window manager runs here, so nothing but the application itself holds the window to
    // its size hints: another client's configure request goes straight through.
    ASSERT_NO_FATAL_FAILURE(start());
    std::optional<WindowInfo> window = waitForWindow(true);
    ASSERT_TRUE(window && window->viewable);
    ASSERT_EQ(QSize(window->width, window->height), QSize(720, 560));

    struct Case {
        const char* name;
        QSize forced;
    };
    const Case cases[] = {
        { "larger", QSize(900, 700) },
        { "smaller", QSize(400, 300) },
        { "one pixel wider", QSize(721, 560) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t size[] = { uint32_t(c.forced.width()), uint32_t(c.forced.height()) };
        xcb_configure_window(
            m_connection, window->id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(m_connection);
        // The resize lands first (the server applies it at once), then the application answers
        // it; the size it ends on is read until it settles or the bound passes.
        QDeadlineTimer deadline(10'000);
        std::optional<WindowInfo> now;
        while (!deadline.hasExpired()) {
            now = findWindowTitled(m_connection, m_root, QStringLiteral("Vantro"));
            if (now && now->width == 720 && now->height == 560)
                break;
            QThread::msleep(50);
        }
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(QSize(now->width, now->height), QSize(720, 560));
    }
    EXPECT_EQ(m_process.state(), QProcess::Running);
}

TEST_F(ApplicationLaunchTest, ClosingHidesTheWindowAndASecondStartShowsItAndExitsZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::optional<WindowInfo> window = waitForWindow(true);
    ASSERT_TRUE(window && window->viewable);

    askToClose(window->id);
    window = waitForWindow(false);
    ASSERT_EQ(m_process.state(), QProcess::Running) << "closing the window quit the application";
    ASSERT_TRUE(window.has_value());
    EXPECT_FALSE(window->viewable);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.setProcessEnvironment(applicationEnvironment());
    second.start(m_app, {});
    ASSERT_TRUE(second.waitForFinished(15'000)) << "a second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    window = waitForWindow(true);
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->viewable) << "the first process did not show its window again";
    EXPECT_EQ(m_process.state(), QProcess::Running);
}

TEST_F(ApplicationLaunchTest, ASecondStartThatCannotReachTheFirstSaysSoAndStartsOnceTheFirstHasGone)
{
    RecordingNotifications notifications;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(bus.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForWindow(true).has_value());
    const pid_t first = pid_t(m_process.processId());

    // The first instance stops answering (stopped, as by a debugger or a hung loop).
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    QProcess second;
    KillOnExit secondGoes { second };
    second.setProcessEnvironment(applicationEnvironment());
    second.start(m_app, {});
    ASSERT_TRUE(finishWhileServing(second, 20'000)) << "a second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0) << "it did not start, and does not claim success";
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Vantro is already running but not responding")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Vantro 已在运行，但没有响应"))) << said.toStdString();
    // The second start waits a second at most for the notification server's answer and then
    // goes; the call stays delivered. A test slowed down by a busy machine may come to it only
    // after the second has gone, so it waits for the call itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.bodies.isEmpty(); }, 10'000))
        << "the desktop was never asked to notify";
    ASSERT_EQ(notifications.bodies.size(), 1);
    EXPECT_TRUE(notifications.bodies[0].contains(QStringLiteral("not responding")));
    ASSERT_EQ(::kill(first, SIGCONT), 0);
    EXPECT_EQ(m_process.state(), QProcess::Running);

    // Stopped again and then gone for good while a third start waits for it: the third
    // becomes the one instance.
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    QProcess third;
    KillOnExit thirdGoes { third };
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.setProcessEnvironment(applicationEnvironment());
    third.start(m_app, {});
    ASSERT_TRUE(third.waitForStarted(10'000));
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(m_process.waitForFinished(10'000));
    const std::optional<WindowInfo> window = waitForWindowOf(third, true);
    ASSERT_EQ(third.state(), QProcess::Running) << "the third start exited with " << third.exitCode();
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->viewable);
    EXPECT_EQ(notifications.bodies.size(), 1);

    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

// The terminal that starts Vantro stays quiet from the start to the quit: no progress line, no
// toolkit warning (those go to the log file, or to the terminal with --verbose).
TEST_F(ApplicationLaunchTest, ANormalLaunchAndQuitPrintNothing)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessEnvironment(applicationEnvironment());
    m_process.start(m_app, {});
    ASSERT_TRUE(m_process.waitForStarted(10'000));
    const std::optional<WindowInfo> window = waitForWindow(true);
    ASSERT_TRUE(window && window->viewable);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return vantro::test::windowShowsContent(
                m_connection, window->id, uint16_t(window->width), uint16_t(window->height));
        },
        10'000));
    ASSERT_EQ(::kill(pid_t(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_process.waitForFinished(10'000));
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_EQ(m_process.readAllStandardError().toStdString(), "");
    EXPECT_EQ(m_process.readAllStandardOutput().toStdString(), "");
}

TEST_F(ApplicationLaunchTest, TerminationSignalsEndTheProcessWithZeroWithinFiveSeconds)
{
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(waitForWindow(true).has_value());
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_EQ(::kill(pid_t(m_process.processId()), signal), 0);
        ASSERT_TRUE(m_process.waitForFinished(10'000));
        EXPECT_LT(elapsed.elapsed(), 5'000);
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0);
    }
}

// A teardown that hangs after the event loop has ended (the test build's hook holds it, as a
// destructor waiting for something that never comes would) is cut short at the teardown
// deadline, five seconds after the quit, and the exit status says so: it must not pass for a
// clean end.
TEST_F(ApplicationLaunchTest, ATeardownHeldPastTheDeadlineEndsTheProcessWithAFailureStatus)
{
    QProcessEnvironment environment = applicationEnvironment();
    environment.insert(QStringLiteral("VANTRO_TESTING_HOLD_TEARDOWN"), QStringLiteral("1"));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessEnvironment(environment);
    m_process.start(m_app, { QStringLiteral("--verbose") });
    ASSERT_TRUE(m_process.waitForStarted(10'000));
    ASSERT_TRUE(waitForWindow(true).has_value());
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(::kill(pid_t(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_process.waitForFinished(15'000)) << "the held teardown was never cut short";
    const QByteArray said = m_process.readAllStandardError();
    EXPECT_TRUE(said.contains("vantro: holding the teardown")) << said.toStdString();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(m_process.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("the teardown did not end in time")) << said.toStdString();
    // The hook holds for four times the deadline: the deadline, not the hook, ended it.
    EXPECT_GE(elapsed.elapsed(), 5'000);
    EXPECT_LT(elapsed.elapsed(), 12'000);
}

} // namespace

#include "ApplicationLaunchTest.moc"
