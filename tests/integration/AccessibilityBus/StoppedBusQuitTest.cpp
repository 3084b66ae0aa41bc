// A quit while the accessibility bus's daemon is stopped (SIGSTOP: it keeps its sockets and
// answers nothing) ends in time and cleanly: whether the application was connected to that
// daemon when it stopped, or was opening a connection to it when the quit came. The second is
// set up with a launcher the test plays: it takes the launcher's name over from the desktop's
// and names a daemon of the test's own that is stopped. Run after the cases that need the
// desktop's own bus: the desktop's launcher does not come back.
#include "AccessibilityBusProcesses.h"
#include "DesktopApplicationHarness.h"
#include "integration/Keyring/PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QObject>
#include <QScopeGuard>

#include <csignal>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;
using test::Launcher;

void signal(const QList<qint64>& processes, int number)
{
    for (const qint64 pid : processes)
        ::kill(static_cast<pid_t>(pid), number);
}

// harness->quit() sends SIGTERM and allows the termination and the teardown deadline after it.
void expectCleanQuit(DesktopApplicationHarness& harness, const char* when)
{
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(harness.quit()) << when << ": " << harness.error().toStdString();
    std::printf("quit %s: %lld ms\n", when, static_cast<long long>(took.elapsed()));
}

TEST(StoppedBusQuitTest, AQuitEndsInTimeWhateverTheStoppedDaemonHolds)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
    QString error;
    DesktopApplicationHarness* harness = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(harness, nullptr) << error.toStdString();

    // Connected when the daemon stops.
    {
        const QList<qint64> daemons = test::accessibilityBusDaemons();
        ASSERT_FALSE(daemons.isEmpty()) << "no accessibility bus daemon";
        signal(daemons, SIGSTOP);
        const auto resume = qScopeGuard([&] { signal(daemons, SIGCONT); });
        expectCleanQuit(*harness, "connected to the stopped daemon");
    }

    // Opening a connection to a stopped daemon when the quit comes. The test's launcher waits in
    // the queue for the launcher's name, which it gets the moment the desktop's launcher goes:
    // no program can have the session bus start another one in between.
    ASSERT_TRUE(harness->launch(true)) << harness->error().toStdString();
    const test::PrivateBus stopped;
    ASSERT_FALSE(stopped.address().isEmpty());
    const qint64 daemon = test::privateBusDaemon(stopped.address());
    ASSERT_GT(daemon, 0);
    signal({ daemon }, SIGSTOP);
    const auto resume = qScopeGuard([&] { signal({ daemon }, SIGCONT); });
    Launcher launcher;
    launcher.address = stopped.address();
    QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.registerObject(QStringLiteral("/org/a11y/bus"), &launcher, QDBusConnection::ExportAllSlots));
    const auto unregister = qScopeGuard([&] {
        session.interface()->unregisterService(QStringLiteral("org.a11y.Bus"));
        session.unregisterObject(QStringLiteral("/org/a11y/bus"));
    });
    ASSERT_EQ(session.interface()
                  ->registerService(QStringLiteral("org.a11y.Bus"), QDBusConnectionInterface::QueueService,
                      QDBusConnectionInterface::DontAllowReplacement)
                  .value(),
        QDBusConnectionInterface::ServiceQueued);
    const QList<qint64> bus = test::accessibilityBusProcesses();
    ASSERT_FALSE(bus.isEmpty());
    signal(bus, SIGKILL);
    // The application lost its bus and asks the new launcher; the connection is being opened
    // a moment later.
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([&] { return launcher.asked > 0; }, 10s))
        << "the application never asked the new launcher";
    DesktopApplicationHarness::waitFor([] { return false; }, 300ms);
    expectCleanQuit(*harness, "opening a connection to the stopped daemon");
}

} // namespace
} // namespace vantro

