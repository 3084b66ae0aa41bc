#include "EmulatorProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace vantro::test {
namespace {

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

EmulatorProcess::EmulatorProcess()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

EmulatorProcess::~EmulatorProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool EmulatorProcess::start(std::chrono::milliseconds bound)
{
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    m_process.start(QStringLiteral(VANTRO_CLOUD_EMULATOR),
        { QStringLiteral("--state-dir"), m_directory.path(), QStringLiteral("--fault-script"),
            path(QStringLiteral("faults.json")), QStringLiteral("--code"), verificationCode() });
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray output;
    while (elapsed.elapsed() < bound.count()) {
        if (!m_process.waitForReadyRead(100)) {
            if (m_process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        output += m_process.readAllStandardOutput();
        if (output.contains("ready\n")) {
            m_information = readObject(informationPath());
            return true;
        }
    }
    m_error = QStringLiteral("the cloud service emulator did not start: ")
        + QString::fromLocal8Bit(m_process.readAllStandardError());
    return false;
}

QString EmulatorProcess::path(const QString& name) const
{
    return m_directory.filePath(name);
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
    return QUrl(m_information.value(QStringLiteral("HALVORANE_API_BASE_URL")).toString());
}

QUrl EmulatorProcess::realtimeOrigin() const
{
    return QUrl(m_information.value(QStringLiteral("HALVORANE_REALTIME_BASE_URL")).toString());
}

void EmulatorProcess::setFaults(const QJsonObject& script)
{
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

int EmulatorProcess::openRealtimeSockets() const
{
    return status().value(QStringLiteral("openRealtimeSockets")).toInt(-1);
}

} // namespace vantro::test
