#pragma once

#include "Dictionary/VantroDictionaryDocument.h"

#include <QUrl>

#include <QCoro/QCoroTask>

namespace vantro {

// Access to the dictionary file. Operations run on the main thread; each either completes
// or throws one error (DictionaryStoreError or DictionaryMarkdownError) and leaves the file
// as it was.
class DictionaryStoring {
public:
    virtual ~DictionaryStoring() = default;

    virtual QUrl fileURL() const = 0;
    // The file's document, or the empty document when no file exists (nothing is created).
    virtual QCoro::Task<VantroDictionaryDocument> load() = 0;
    // Encodes the list and replaces the file atomically, creating its directory if needed.
    virtual QCoro::Task<> save(QList<VantroDictionaryEntry> entries) = 0;
    // Creates the file with an empty table when nothing exists at its location.
    virtual QCoro::Task<QUrl> ensureFileExists() = 0;
};

} // namespace vantro
