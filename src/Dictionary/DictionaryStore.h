#pragma once

#include "Dictionary/DictionaryFileSystem.h"
#include "Dictionary/DictionaryMarkdownCodec.h"
#include "Dictionary/DictionaryStoring.h"

#include <memory>

namespace vantro {

// The only component that touches the dictionary file: reads it whole, writes it whole by
// atomic replacement, and creates it empty on request. Its operations do all their file
// work without suspending, so they never overlap.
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
    std::unique_ptr<DictionaryFileSystem> m_fileSystem;
    DictionaryMarkdownCodec m_codec;
};

} // namespace vantro
