#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantro {

// The narrow file access the dictionary store needs. Paths are absolute. Operations
// signal failure by throwing; the store turns every failure into its own error.
class DictionaryFileSystem {
public:
    virtual ~DictionaryFileSystem() = default;

    // Whether any entry (a file, a directory, a link) exists at the path.
    virtual bool fileExists(const QString& path) const = 0;
    // The whole content of the regular file at the path, or nothing when it is missing.
    // Throws SecureFileError::oversized when the file holds more than maximumBytes.
    virtual std::optional<QByteArray> readData(const QString& path, qint64 maximumBytes) const = 0;
    // Replaces the file's content atomically.
    virtual void writeData(const QByteArray& data, const QString& path) = 0;
    // Creates the directory and every missing parent; an existing directory is accepted.
    virtual void createDirectory(const QString& path) = 0;
};

} // namespace vantro
