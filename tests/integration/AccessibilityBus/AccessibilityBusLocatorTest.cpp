// The accessibility bus as the application finds it, on a session bus of the test's own with a
// bus launcher the test plays: a bus that is not there yet is found once its launcher appears,
// and a bus that was lost is found again, whether a new launcher names a new bus or the same
// launcher's bus came back at another address. Asking never waits for any of it, a daemon that
// lets a client in and then says nothing holds nothing, and while the bus is connected, or while
// there is no launcher to ask, no look is due.
#include "AccessibilityBusProcesses.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiBusLocator.h"
#include "integration/Keyring/PrivateBus.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QObject>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::Launcher;

class AccessibilityBusLocatorTest : public ::testing::Test {
protected:
    // One session bus for every case: QtDBus keeps the first one the process asked for.
    static void SetUpTestSuite()
    {
        s_session = std::make_unique<test::PrivateBus>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_session->address().toUtf8());
    }
    static void TearDownTestSuite() { s_session.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE(s_session->address().isEmpty()) << "no dbus-daemon of the test's own";
        ASSERT_TRUE(launcherConnection.isConnected());
        ASSERT_TRUE(launcherConnection.registerObject(u"/org/a11y/bus"_s, &launcher, QDBusConnection::ExportAllSlots));
    }

    void TearDown() override { QDBusConnection::disconnectFromBus(launcherName); }

    void startLauncher(const QString& address)
    {
        launcher.address = address;
        launcherConnection.unregisterService(u"org.a11y.Bus"_s);
        ASSERT_TRUE(launcherConnection.registerService(u"org.a11y.Bus"_s));
    }
    void stopLauncher() { ASSERT_TRUE(launcherConnection.unregisterService(u"org.a11y.Bus"_s)); }

    static inline std::unique_ptr<test::PrivateBus> s_session;
    const QString launcherName = u"launcher-"_s + QString::fromLatin1(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDBusConnection launcherConnection = QDBusConnection::connectToBus(s_session->address(), launcherName);
    Launcher launcher;
};

TEST_F(AccessibilityBusLocatorTest, ABusNotThereYetOrLostIsFoundAgain)
{
    AtspiBus bus;
    int connections = 0;
    bus.whenConnected([&] { ++connections; });

    // No launcher yet: no bus, and asking again later finds none either.
    EXPECT_FALSE(bus.connect());
    test::runFor(1500ms);
    EXPECT_FALSE(bus.connect());
    EXPECT_EQ(connections, 0);

    // The launcher appears: its bus is found without anyone asking again.
    auto first = std::make_unique<test::PrivateBus>();
    ASSERT_FALSE(first->address().isEmpty());
    startLauncher(first->address());
    ASSERT_TRUE(test::runUntil([&] { return bus.isConnected(); }, 10s)) << "the bus was never found";
    EXPECT_EQ(connections, 1);
    EXPECT_TRUE(bus.callDaemon(u"GetId"_s, {}).has_value());

    // The bus goes, and a new launcher names a new one.
    first.reset();
    ASSERT_TRUE(test::runUntil([&] { return !bus.isConnected(); }, 10s));
    EXPECT_FALSE(bus.connect());
    auto second = std::make_unique<test::PrivateBus>();
    ASSERT_FALSE(second->address().isEmpty());
    startLauncher(second->address());
    ASSERT_TRUE(test::runUntil([&] { return bus.isConnected(); }, 10s)) << "the new bus was never found";
    EXPECT_EQ(connections, 2);
    EXPECT_TRUE(bus.callDaemon(u"GetId"_s, {}).has_value());

    // The bus goes again, and the same launcher's bus comes back at another address, the
    // launcher's name never changing hands.
    second.reset();
    ASSERT_TRUE(test::runUntil([&] { return !bus.isConnected(); }, 10s));
    const test::PrivateBus third;
    ASSERT_FALSE(third.address().isEmpty());
    launcher.address = third.address();
    ASSERT_TRUE(test::runUntil([&] { return bus.isConnected(); }, 10s)) << "the bus was never found again";
    EXPECT_EQ(connections, 3);
    EXPECT_TRUE(bus.callDaemon(u"GetId"_s, {}).has_value());
}

// What wakes the locator's thread: a look is due only while the bus is gone and its launcher is
// there to be asked again; connected, or with no launcher (whose coming is announced), nothing is.
TEST_F(AccessibilityBusLocatorTest, NoLookIsDueWhileConnectedOrWithoutALauncher)
{
    int connections = 0;
    AtspiBusLocator locator([&](const QDBusConnection&) { ++connections; });

    locator.look();
    ASSERT_TRUE(test::runUntil([&] { return !locator.looking(); }));
    EXPECT_FALSE(locator.recheckDue()) << "a look is due with no launcher to ask";

    auto bus = std::make_unique<test::PrivateBus>();
    ASSERT_FALSE(bus->address().isEmpty());
    startLauncher(bus->address());
    ASSERT_TRUE(test::runUntil([&] { return connections == 1 && !locator.looking(); }, 10s));
    EXPECT_TRUE(locator.connection().isConnected());
    EXPECT_FALSE(locator.recheckDue()) << "a look is due while the bus is connected";

    // The bus goes and the launcher still names it: looked for again and again.
    bus.reset();
    ASSERT_TRUE(test::runUntil([&] { return locator.recheckDue(); }, 10s)) << "the lost bus is not looked for again";
    EXPECT_EQ(connections, 1);

    // The launcher goes too: nothing is due until one appears.
    stopLauncher();
    ASSERT_TRUE(test::runUntil([&] { return !locator.recheckDue() && !locator.looking(); }, 10s))
        << "still looking with no launcher to ask";
    const test::PrivateBus next;
    ASSERT_FALSE(next.address().isEmpty());
    startLauncher(next.address());
    ASSERT_TRUE(test::runUntil([&] { return connections == 2 && locator.connection().isConnected(); }, 10s));
    EXPECT_FALSE(locator.recheckDue());
}

// A daemon stopped with SIGSTOP lets a client connect and then never answers. libdbus, through
// which QtDBus opens its connections, would wait for it with no bound on QtDBus's one thread,
// holding every connection of the process. The locator gives up on it in time, keeps looking,
// abandons a look under way when it goes, and finds the bus once the daemon answers again.
TEST_F(AccessibilityBusLocatorTest, ADaemonThatSaysNothingHoldsNothing)
{
    const test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const auto daemon = static_cast<pid_t>(test::privateBusDaemon(bus.address()));
    ASSERT_GT(daemon, 0) << "the bus's daemon was not found";
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    auto resume = qScopeGuard([daemon] { ::kill(daemon, SIGCONT); });
    startLauncher(bus.address());

    int connections = 0;
    auto locator = std::make_unique<AtspiBusLocator>([&](const QDBusConnection&) { ++connections; });
    locator->look();
    ASSERT_TRUE(test::runUntil([&] { return launcher.asked == 1; }));
    test::runFor(200ms); // the connection is being opened now

    // Every other connection is served meanwhile.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
            u"org.freedesktop.DBus"_s, u"GetId"_s),
        QDBus::Block, 2000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << "the silent daemon holds QtDBus";

    ASSERT_TRUE(test::runUntil([&] { return locator->recheckDue(); }, 5s)) << "the look never gave up";
    EXPECT_EQ(connections, 0);
    EXPECT_FALSE(locator->connection().isConnected());

    // The next look is under way when the locator goes: it goes at once.
    ASSERT_TRUE(test::runUntil([&] { return launcher.asked == 2; }, 5s));
    test::runFor(200ms);
    ASSERT_TRUE(locator->looking());
    QElapsedTimer going;
    going.start();
    locator.reset();
    EXPECT_LT(going.elapsed(), 500) << "the locator's going waited for the daemon";

    // The daemon answers again: found.
    resume.dismiss();
    ASSERT_EQ(::kill(daemon, SIGCONT), 0);
    AtspiBusLocator found([&](const QDBusConnection&) { ++connections; });
    found.look();
    ASSERT_TRUE(test::runUntil([&] { return connections == 1; }, 10s)) << "the bus was not found once it answered";
    EXPECT_TRUE(found.connection().isConnected());
    EXPECT_FALSE(found.recheckDue());
}

} // namespace
} // namespace vantro

