#pragma once

#include "Documents/VantroTextDocumentParser.h"

#include <QString>

namespace vantro {

// Gives the documents carried among the application's resources. Each kind and language is one
// file "vantro-<kind>-<language>.md" in the bundle directory (":/documents" in the application).
// The files are read on every call; nothing is cached.
struct BundledVantroTextDocumentRepository {
    static QString defaultBundle() { return QStringLiteral(":/documents"); }
    // Larger files are refused as unreadable; the documents are a few kilobytes.
    static constexpr qint64 maximumDocumentBytes = 1024 * 1024;

    QString bundle = defaultBundle();
    VantroTextDocumentParser parser;

    // The resource name without extension, e.g. "vantro-faq-en".
    static QString resourceName(VantroTextDocumentKind kind, VantroLanguage language);

    // Throws VantroTextDocumentError: resourceMissing, unreadableResource or emptyDocument.
    VantroTextDocument document(VantroTextDocumentKind kind, VantroLanguage language) const;
};

} // namespace vantro
