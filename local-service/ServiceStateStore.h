#pragma once

#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QString>

namespace vantro {

// What the local service keeps across its restarts, in the folder "saved" of its state
// directory: the account and its sessions, the orders and the membership, the releases
// published on the update feed, and the ports it listened on. The folder is its owner's only (0700) and so is
// every file in it (0600); files are replaced whole, never half written. Starting afresh removes the folder.
class ServiceStateStore {
public:
    explicit ServiceStateStore(const QDir& stateDirectory);

    // Removes everything kept, so the service starts as new.
    void clear();

    // The document kept under `name` ("accounts"); empty when there is none (or it cannot be
    // read as a JSON object: a kept state that broke is started afresh, not fatal).
    QJsonObject read(const QString& name) const;
    // Keeps `document` under `name`. Why it could not be written; empty when it was. (An
    // answer rather than an exception: a service out of descriptors must go on serving.)
    [[nodiscard]] QString write(const QString& name, const QJsonObject& document) const;

    // A file of the store's own, for what is not a JSON document (a release archive): its path,
    // and writing it as write() does.
    QString filePath(const QString& fileName) const;
    [[nodiscard]] QString writeFile(const QString& fileName, const QByteArray& contents) const;

private:
    // Why the folder could not be made its owner's; empty when it is.
    QString ensureDirectory() const;

    QDir m_directory;
};

} // namespace vantro
