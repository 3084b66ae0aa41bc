// The accessibility bus as the application finds it, on a session bus of the test's own with a
// bus launcher the test plays: a bus that is not there yet is found once its launcher appears,
// and a bus that was lost is found again, whether a new launcher names a new bus or the same
// launcher's bus came back at another address. Asking never waits for any of it.
#include "Platform/Accessibility/AtspiBus.h"
#include "integration/Keyring/PrivateBus.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The launcher's one method: the address of the accessibility bus it runs.
class Launcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    QString address;

public Q_SLOTS:
    QString GetAddress() { return address; }
};

TEST(AccessibilityBusLocatorTest, ABusNotThereYetOrLostIsFoundAgain)
{
    test::PrivateBus session;
    ASSERT_FALSE(session.address().isEmpty()) << "no dbus-daemon of the test's own";
    // This process's session bus, before anything here first asks for it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
    QDBusConnection launcherConnection = QDBusConnection::connectToBus(session.address(), u"launcher"_s);
    ASSERT_TRUE(launcherConnection.isConnected());
    Launcher launcher;
    ASSERT_TRUE(launcherConnection.registerObject(u"/org/a11y/bus"_s, &launcher, QDBusConnection::ExportAllSlots));
    const auto startLauncher = [&](const QString& address) {
        launcher.address = address;
        launcherConnection.unregisterService(u"org.a11y.Bus"_s);
        ASSERT_TRUE(launcherConnection.registerService(u"org.a11y.Bus"_s));
    };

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

} // namespace
} // namespace vantro

#include "AccessibilityBusLocatorTest.moc"
