/*
 * Keeps named JSON documents and raw files in one private folder. Both kinds of write share one
 * path: make the folder ready, fill a temporary file, then put it in place of the old one. Reading
 * changes nothing on disk, and write failures come back as text, while a failed clear throws.
 */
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

QString ServiceStateStore::ensureDirectory() const
{
    if (!m_directory.exists() && !QDir().mkpath(m_directory.path()))
        return QStringLiteral("cannot make ") + m_directory.path();
    // Set again before every write, so a folder whose permissions were loosened is closed again.
    // The execute bit lets the owner reach the files inside.
    if (!QFile::setPermissions(m_directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot make %1 private").arg(m_directory.path());
    return {};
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
    // Broken JSON or a top-level array also gives an empty object, just like a missing file.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString ServiceStateStore::write(const QString& name, const QJsonObject& document) const
{
    return writeFile(name + QStringLiteral(".json"), QJsonDocument(document).toJson());
}

QString ServiceStateStore::writeFile(const QString& fileName, const QByteArray& contents) const
{
    if (QString refused = ensureDirectory(); !refused.isEmpty())
        return refused;
    QSaveFile file(filePath(fileName));
    // Permissions are narrowed before any content is written. The old file stays until commit()
    // succeeds; a failure or short write before that returns early and the temporary file is
    // dropped.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(contents) != contents.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(filePath(fileName), file.errorString());
    return {};
}

} // namespace vantro
