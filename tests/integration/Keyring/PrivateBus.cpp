/*
 * Starts a private dbus-daemon from a configuration written into a temporary directory and takes
 * the address it prints as the one to connect to. The constructor signals failure only by leaving
 * the address empty, so SetUp checks that before it opens the two named connections. TearDown
 * closes both while the daemon still runs, since the bus goes only with the fixture.
 */
#include "PrivateBus.h"

#include "support/EventLoop.h"

#include <QFile>

#include <chrono>

namespace vantro::test {

PrivateBus::PrivateBus()
{
    using namespace std::chrono_literals;
    if (!m_directory.isValid())
        return;
    QFile config(m_directory.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir="
        + m_directory.path().toUtf8()
        + "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
          "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
          // The session bus's limits (session.conf), so a message as large as a session
          // service can send gets through here too.
          "<limit name=\"max_incoming_bytes\">1000000000</limit>"
          "<limit name=\"max_outgoing_bytes\">1000000000</limit>"
          "<limit name=\"max_message_size\">1000000000</limit></busconfig>\n");
    // Closing writes out the buffered text, so the daemon finds a complete file when it starts.
    config.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(20000))
        return;
    // Waits for a whole line or for the daemon's exit; after an exit without output, readLine()
    // returns nothing and the address stays empty.
    runUntil([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, 20s);
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

void PrivateBusTest::SetUp()
{
    ASSERT_FALSE(m_bus.address().isEmpty()) << "no dbus-daemon of the test's own";
    m_serving = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("serving")));
    m_client
        = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
    ASSERT_TRUE(m_serving->isConnected() && m_client->isConnected());
}

void PrivateBusTest::TearDown()
{
    // Both handles go first, because Qt keeps a connection open while a QDBusConnection still
    // refers to it, and connectToBus() with a name still in use would return the old connection to
    // the next test.
    m_serving.reset();
    m_client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

} // namespace vantro::test
