#pragma once

#include "Dictionary/DictionaryFileSystem.h"
#include "Dictionary/DictionaryMarkdownCodec.h"
#include "Dictionary/DictionaryStoring.h"

#include <memory>

namespace vantro {

class Worker;

// The only component that touches the dictionary file: reads it whole, writes it whole by
// atomic replacement, and creates it empty on request. A save writes and syncs the file on
// the store's Worker thread, so a slow disk never holds the main thread; saves run one after
// another in the order they were asked for. The other operations do their file work
// without suspending.
class DictionaryStore final : public DictionaryStoring {
public:
    static inline const QString fileName = QStringLiteral("Vantro-Dictionary.md");

    DictionaryStore(
        QUrl fileURL, std::unique_ptr<DictionaryFileSystem> fileSystem, DictionaryMarkdownCodec codec = {});

    // The file "Vantro-Dictionary.md" in "Vantro/Dictionary" under the user's data
    // directory ($XDG_DATA_HOME), accessed through the secure file system.
    static std::unique_ptr<DictionaryStore> production();
    // The production location below a given data directory. Links the user placed on the
    // way to that directory are resolved once here; below it no link is ever followed.
    static QUrl productionFileURL(const QString& applicationSupportDirectory);

    QUrl fileURL() const override;
    QCoro::Task<VantroDictionaryDocument> load() override;
    QCoro::Task<> save(QList<VantroDictionaryEntry> entries) override;
    QCoro::Task<QUrl> ensureFileExists() override;

private:
    QString filePath() const;
    QString directoryPath() const;
    void createDirectory();
    void write(const QByteArray& bytes);

    QUrl m_fileURL;
    // Shared with the save jobs on the worker, which may outlive the store.
    std::shared_ptr<DictionaryFileSystem> m_fileSystem;
    std::shared_ptr<Worker> m_saver;
    DictionaryMarkdownCodec m_codec;
};

} // namespace vantro
