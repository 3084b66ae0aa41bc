#pragma once

#include "Dictionary/DictionaryFileSystem.h"

namespace vantro {

// The production file access: no symbolic link is followed anywhere on the path, only
// regular files are read (so a FIFO or a device at the name cannot stall the read), reads
// are bounded, files are replaced atomically with mode 0600 and new directories get 0700.
class SecureDictionaryFileSystem final : public DictionaryFileSystem {
public:
    bool fileExists(const QString& path) const override;
    std::optional<QByteArray> readData(const QString& path, qint64 maximumBytes) const override;
    void writeData(const QByteArray& data, const QString& path) override;
    void createDirectory(const QString& path) override;
};

} // namespace vantro
