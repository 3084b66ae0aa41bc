#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

namespace vantro::test {

// The local cloud service (local-service/) started as a process of its own for one test, with
// its state directory outside the test's HOME (so nothing it records counts as the
// application's); or one that someone else started, attached to by its state directory.
class EmulatorProcess {
public:
    EmulatorProcess();
    ~EmulatorProcess();

    // Starts it and waits for "ready"; false (with the reason in error()) when it did not
    // start within `bound`.
    bool start(std::chrono::milliseconds bound = std::chrono::seconds(20));
    // Before start(): the service also serves the signed update feed, for the test key in
    // `keyFile` (made there when missing; empty: one in the state directory). The origins file
    // then names the feed and the public key.
    void serveUpdates(const QString& keyFile = {})
    {
        m_updateKey = keyFile.isEmpty() ? path(QStringLiteral("update-key.pem")) : keyFile;
    }
    // Before start(): the most files the service may hold open at once (its RLIMIT_NOFILE,
    // soft and hard); 0 leaves its limit as inherited.
    void limitOpenFiles(int count) { m_openFileLimit = count; }
    // Before start(): sets `name` to `value` in the service's environment (the test's own,
    // otherwise).
    void setEnvironmentValue(const QString& name, const QString& value);
    // The service's process id; 0 when this object did not start it or it is not running.
    qint64 processId() const { return m_process.processId(); }
    // Reads the files of a service another program started on `stateDirectory` once it
    // wrote them (within `bound`); this object then neither owns nor stops that service.
    bool attach(const QString& stateDirectory, std::chrono::milliseconds bound = std::chrono::seconds(60));
    const QString& error() const { return m_error; }
    // What the service this object started wrote to its standard error so far (its log).
    QByteArray errorOutput();

    QString authorityPath() const;
    QString informationPath() const;
    QUrl apiOrigin() const;
    QUrl realtimeOrigin() const;
    static QString verificationCode() { return QStringLiteral("246810"); }

    // Replaces the fault script the service reads for its next request or connection.
    void setFaults(const QJsonObject& script);
    // Marks the order `orderId` paid (empty: the newest pending one) through the service's
    // control socket; its answer ("paid <id>", or "error ..." when it refused or is gone).
    QString pay(const QString& orderId = {}) const;
    // Lists the release archive at `archive` on the update feed as `build` shown as `version`;
    // the service's answer ("published <build>", or "error ...").
    QString publish(const QString& archive, qint64 build, const QString& version) const;
    // status.json as last written.
    QJsonObject status() const;
    // The records of the open dictations and the most recent ended ones, in order (see
    // LocalCloudService).
    QJsonArray dictations() const;
    // The audio the service received in the dictation at `index` of dictations() (the newest
    // when negative); empty when there is no such dictation or its file cannot be read.
    QByteArray recordedAudio(qsizetype index = -1) const;
    // TCP sockets on the realtime port still open at either end (-1 when unknown).
    int openRealtimeSockets() const;
    QString path(const QString& name) const;

private:
    QTemporaryDir m_directory;
    QString m_stateDirectory;
    QProcess m_process;
    QString m_error;
    QJsonObject m_information;
    QString m_updateKey; // empty: no update feed
    int m_openFileLimit = 0;
    QByteArray m_errorOutput;
};

} // namespace vantro::test
