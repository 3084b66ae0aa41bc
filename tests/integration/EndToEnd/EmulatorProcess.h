#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

namespace vantro::test {

// The loopback cloud service started as a process of its own for one test, with its state
// directory outside the test's HOME (so nothing it records counts as the application's).
class EmulatorProcess {
public:
    EmulatorProcess();
    ~EmulatorProcess();

    // Starts it and waits for "ready"; false (with the reason in error()) when it did not
    // start within `bound`.
    bool start(std::chrono::milliseconds bound = std::chrono::seconds(20));
    const QString& error() const { return m_error; }

    QString authorityPath() const;
    QString informationPath() const;
    QUrl apiOrigin() const;
    QUrl realtimeOrigin() const;
    static QString verificationCode() { return QStringLiteral("246810"); }

    // Replaces the fault script the service reads for its next request or connection.
    void setFaults(const QJsonObject& script);
    // status.json as last written.
    QJsonObject status() const;
    // The record of every dictation so far, in order (see CloudServiceEmulator).
    QJsonArray dictations() const;
    // TCP sockets on the realtime port still open at either end (-1 when unknown).
    int openRealtimeSockets() const;
    QString path(const QString& name) const;

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    QString m_error;
    QJsonObject m_information;
};

} // namespace vantro::test
