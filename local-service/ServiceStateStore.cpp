#include "ServiceStateStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace vantro {

ServiceStateStore::ServiceStateStore(const QDir& stateDirectory)
    : m_directory(stateDirectory.filePath(QStringLiteral("saved")))
{
}

void ServiceStateStore::clear()
{
    if (m_directory.exists() && !m_directory.removeRecursively())
        throw std::runtime_error("cannot remove " + m_directory.path().toStdString());
}

void ServiceStateStore::ensureDirectory() const
{
    if (!m_directory.exists() && !QDir().mkpath(m_directory.path()))
        throw std::runtime_error("cannot make " + m_directory.path().toStdString());
    if (!QFile::setPermissions(m_directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make " + m_directory.path().toStdString() + " private");
}

QString ServiceStateStore::filePath(const QString& fileName) const
{
    return m_directory.filePath(fileName);
}

QJsonObject ServiceStateStore::read(const QString& name) const
{
    QFile file(filePath(name + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void ServiceStateStore::write(const QString& name, const QJsonObject& document) const
{
    writeFile(name + QStringLiteral(".json"), QJsonDocument(document).toJson());
}

void ServiceStateStore::writeFile(const QString& fileName, const QByteArray& contents) const
{
    ensureDirectory();
    QSaveFile file(filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(contents) != contents.size() || !file.commit())
        throw std::runtime_error("cannot write " + filePath(fileName).toStdString());
}

} // namespace vantro
