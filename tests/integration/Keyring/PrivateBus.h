#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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

} // namespace vantro::test
