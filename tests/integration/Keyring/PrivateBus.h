#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vantro::test {

// A dbus-daemon of the test's own, with no services to start: what is on it is what the test
// put there. Its limits are those of the session bus. Stopped when it goes.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const QString& address() const { return m_address; }

private:
    QTemporaryDir m_directory;
    QProcess m_daemon;
    QString m_address;
};

// A test with a private bus and two connections to it: `m_serving` for the service the test
// plays, `m_client` for the code under test, so each sees the other as a peer on the bus.
// A fixture that keeps objects on either connection lets them go before calling TearDown.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_serving;
    std::unique_ptr<QDBusConnection> m_client;
};

} // namespace vantro::test
