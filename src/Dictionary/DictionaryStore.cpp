#include "Dictionary/DictionaryStore.h"

#include "Dictionary/DictionaryMarkdownError.h"
#include "Dictionary/DictionaryStoreError.h"
#include "Dictionary/SecureDictionaryFileSystem.h"
#include "Support/ResolvedDirectory.h"
#include "Support/SecureFileError.h"
#include "Support/Worker.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantro {

DictionaryStore::DictionaryStore(
    QUrl fileURL, std::unique_ptr<DictionaryFileSystem> fileSystem, DictionaryMarkdownCodec codec)
    : m_fileURL(std::move(fileURL))
    , m_fileSystem(std::move(fileSystem))
    , m_saver(std::make_shared<Worker>(QStringLiteral("vantro-dictionary")))
    , m_codec(codec)
{
}

std::unique_ptr<DictionaryStore> DictionaryStore::production()
{
    return std::make_unique<DictionaryStore>(
        productionFileURL(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
        std::make_unique<SecureDictionaryFileSystem>());
}

QUrl DictionaryStore::productionFileURL(const QString& applicationSupportDirectory)
{
    const QString base = ResolvedDirectory::resolve(applicationSupportDirectory);
    return QUrl::fromLocalFile(base + QStringLiteral("/Vantro/Dictionary/") + fileName);
}

QUrl DictionaryStore::fileURL() const
{
    return m_fileURL;
}

QString DictionaryStore::filePath() const
{
    return m_fileURL.toLocalFile();
}

QString DictionaryStore::directoryPath() const
{
    return QFileInfo(filePath()).path();
}

QCoro::Task<VantroDictionaryDocument> DictionaryStore::load()
{
    if (!m_fileSystem->fileExists(filePath())) {
        co_return VantroDictionaryDocument::empty();
    }
    std::optional<QByteArray> bytes;
    try {
        // One byte beyond the codec's limit is enough for the codec to refuse the size; a
        // larger file is never read into memory.
        bytes = m_fileSystem->readData(filePath(), DictionaryMarkdownCodec::maximumFileBytes + 1);
    } catch (const SecureFileError& error) {
        if (error.code() == SecureFileError::Code::oversized) {
            throw DictionaryMarkdownError::oversizedFile();
        }
        throw DictionaryStoreError(DictionaryStoreError::Code::readFailed);
    } catch (const std::exception&) {
        throw DictionaryStoreError(DictionaryStoreError::Code::readFailed);
    }
    if (!bytes) {
        co_return VantroDictionaryDocument::empty(); // removed between the two looks
    }
    co_return m_codec.decode(*bytes);
}

namespace {

void createDirectoryIn(DictionaryFileSystem& fileSystem, const QString& directory)
{
    try {
        fileSystem.createDirectory(directory);
    } catch (const std::exception&) {
        throw DictionaryStoreError(DictionaryStoreError::Code::directoryCreationFailed);
    }
}

void writeTo(DictionaryFileSystem& fileSystem, const QByteArray& bytes, const QString& path)
{
    try {
        fileSystem.writeData(bytes, path);
    } catch (const std::exception&) {
        throw DictionaryStoreError(DictionaryStoreError::Code::writeFailed);
    }
}

} // namespace

QCoro::Task<> DictionaryStore::save(QList<VantroDictionaryEntry> entries)
{
    const QByteArray bytes = m_codec.encode(entries);
    // The write ends with an fsync, which can take seconds on a busy disk: the worker waits
    // for it. The job owns what it uses, so it may finish after the store is gone.
    std::function<void()> job
        = [fileSystem = m_fileSystem, directory = directoryPath(), path = filePath(), bytes] {
              createDirectoryIn(*fileSystem, directory);
              writeTo(*fileSystem, bytes, path);
          };
    co_await m_saver->run(std::move(job));
}

QCoro::Task<QUrl> DictionaryStore::ensureFileExists()
{
    // QCoro 0.8 moves from a non-const lvalue given to co_return, so the member is copied.
    if (m_fileSystem->fileExists(filePath())) {
        co_return QUrl(m_fileURL);
    }
    createDirectory();
    write(m_codec.encode({}));
    co_return QUrl(m_fileURL);
}

void DictionaryStore::createDirectory()
{
    createDirectoryIn(*m_fileSystem, directoryPath());
}

void DictionaryStore::write(const QByteArray& bytes)
{
    writeTo(*m_fileSystem, bytes, filePath());
}

} // namespace vantro
