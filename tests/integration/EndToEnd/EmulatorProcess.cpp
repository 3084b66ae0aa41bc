/*
 * Runs the local service binary for a test, or attaches to one already running, and exchanges data
 * with it through files in a state directory. start() blocks until the service prints its ready
 * line and then caches Info.json, from which both origins are later read. pay() and publish()
 * launch the same binary again as a short control command aimed at that directory. status.json is
 * read afresh by each query, so results reflect the file at the moment of the call. Settings for
 * the command line, environment or file limit take effect only when made before start().
 */
#include "EmulatorProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <sys/resource.h>

namespace vantro::test {
namespace {

// A file that can't be opened, invalid JSON and a top-level array all give an empty object, so
// lookups fall back to their defaults and attach() can test isEmpty().
QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// m_directory is declared before m_stateDirectory, so its path already exists when it is copied
// here.
EmulatorProcess::EmulatorProcess()
    : m_stateDirectory(m_directory.path())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

EmulatorProcess::~EmulatorProcess()
{
    // After attach() alone m_process never ran, so the other program's service is left alone. An
    // owned one is waited for here, before the members are destroyed and QTemporaryDir removes its
    // files.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

void EmulatorProcess::setEnvironmentValue(const QString& name, const QString& value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    // An empty environment makes QProcess inherit the parent's, but inserting into it would leave
    // the child with that single variable. A second call finds a filled one and keeps the earlier
    // values.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

bool EmulatorProcess::start(std::chrono::milliseconds bound)
{
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    QStringList arguments { QStringLiteral("--state-dir"), m_directory.path(),
        QStringLiteral("--fault-script"), path(QStringLiteral("faults.json")), QStringLiteral("--code"),
        verificationCode() };
    if (!m_updateKey.isEmpty())
        arguments << QStringLiteral("--update-key") << m_updateKey;
    if (m_openFileLimit > 0) {
        const rlim_t limit = static_cast<rlim_t>(m_openFileLimit);
        // In the child, between fork and exec.
        m_process.setChildProcessModifier([limit] {
            // Lowering the hard limit too keeps an unprivileged service from raising its soft
            // limit again.
            const rlimit files { limit, limit };
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    m_process.start(QStringLiteral(VANTRO_LOCAL_SERVICE), arguments);
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray output;
    while (elapsed.elapsed() < bound.count()) {
        // Waiting in slices of 100 ms lets the loop notice an early exit and recheck `bound`; a
        // slice without output is no failure.
        if (!m_process.waitForReadyRead(100)) {
            if (m_process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        // Output is gathered because a read may end anywhere: "rea" followed by "dy\n" must still
        // match.
        output += m_process.readAllStandardOutput();
        if (output.contains("ready\n")) {
            m_information = readObject(informationPath());
            return true;
        }
    }
    m_error = QStringLiteral("the local service did not start: ")
        + QString::fromLocal8Bit(m_process.readAllStandardError());
    return false;
}

QByteArray EmulatorProcess::errorOutput()
{
    // Each read drains QProcess's buffer, so the text is accumulated to return the whole log on
    // every call.
    m_errorOutput += m_process.readAllStandardError();
    return m_errorOutput;
}

bool EmulatorProcess::attach(const QString& stateDirectory, std::chrono::milliseconds bound)
{
    m_stateDirectory = stateDirectory;
    QElapsedTimer elapsed;
    elapsed.start();
    // Info.json is written before status.json, and both before "ready".
    while (elapsed.elapsed() < bound.count()) {
        if (QFile::exists(path(QStringLiteral("status.json")))) {
            m_information = readObject(informationPath());
            // An empty result counts as not ready yet, and the loop tries again until `bound` runs
            // out.
            if (!m_information.isEmpty())
                return true;
        }
        QThread::msleep(100);
    }
    m_error = QStringLiteral("no local service wrote its files into ") + stateDirectory;
    return false;
}

QString EmulatorProcess::pay(const QString& orderId) const
{
    QStringList arguments { QStringLiteral("--state-dir"), m_stateDirectory, QStringLiteral("--pay") };
    if (!orderId.isEmpty())
        arguments << QStringLiteral("--order") << orderId;
    QProcess control;
    control.start(QStringLiteral(VANTRO_LOCAL_SERVICE), arguments);
    // The timeout text starts with "error" like the service's own refusals, so callers need a
    // single check.
    if (!control.waitForFinished(10000))
        return QStringLiteral("error the control command did not finish");
    return QString::fromLocal8Bit(control.readAllStandardOutput() + control.readAllStandardError()).trimmed();
}

QString EmulatorProcess::publish(const QString& archive, qint64 build, const QString& version) const
{
    QProcess control;
    control.start(QStringLiteral(VANTRO_LOCAL_SERVICE),
        { QStringLiteral("--state-dir"), m_stateDirectory, QStringLiteral("--publish"), archive,
            QStringLiteral("--build"), QString::number(build), QStringLiteral("--release-version"),
            version });
    if (!control.waitForFinished(90000))
        return QStringLiteral("error the control command did not finish");
    return QString::fromLocal8Bit(control.readAllStandardOutput() + control.readAllStandardError()).trimmed();
}

QString EmulatorProcess::path(const QString& name) const
{
    return QDir(m_stateDirectory).filePath(name);
}

QString EmulatorProcess::authorityPath() const
{
    return path(QStringLiteral("authority.pem"));
}

QString EmulatorProcess::informationPath() const
{
    return path(QStringLiteral("Info.json"));
}

QUrl EmulatorProcess::apiOrigin() const
{
    // Gives an empty URL until start() or attach() has filled m_information.
    return QUrl(m_information.value(QStringLiteral("HALVORANE_API_BASE_URL")).toString());
}

QUrl EmulatorProcess::realtimeOrigin() const
{
    return QUrl(m_information.value(QStringLiteral("HALVORANE_REALTIME_BASE_URL")).toString());
}

void EmulatorProcess::setFaults(const QJsonObject& script)
{
    // QSaveFile writes to a temporary file and renames it on commit, so the service can't read a
    // half-written script.
    QSaveFile file(path(QStringLiteral("faults.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(script).toJson());
        file.commit();
    }
}

QJsonObject EmulatorProcess::status() const
{
    return readObject(path(QStringLiteral("status.json")));
}

QJsonArray EmulatorProcess::dictations() const
{
    return status().value(QStringLiteral("dictations")).toArray();
}

QByteArray EmulatorProcess::recordedAudio(qsizetype index) const
{
    const QJsonArray records = dictations();
    // With three records -1 becomes 2; with none it stays -1 and the range check below returns
    // empty.
    if (index < 0)
        index = records.size() - 1;
    if (index < 0 || index >= records.size())
        return {};
    QFile recording(records.at(index).toObject().value(QStringLiteral("pcm")).toString());
    return recording.open(QIODevice::ReadOnly) ? recording.readAll() : QByteArray();
}

int EmulatorProcess::openRealtimeSockets() const
{
    // The default of -1 keeps an unreadable status apart from a real count of 0.
    return status().value(QStringLiteral("openRealtimeSockets")).toInt(-1);
}

} // namespace vantro::test
