#pragma once

#include "Dictionary/VantroDictionaryEntry.h"

#include <QList>

namespace vantro {

// What reading the dictionary file gives: the accepted entries in file order and how many
// table rows were skipped as unusable.
struct VantroDictionaryDocument {
    qint64 schemaVersion = 1;
    QList<VantroDictionaryEntry> entries;
    qsizetype skippedLineCount = 0;

    // Schema 1, no entries, nothing skipped: the document of a missing file.
    static VantroDictionaryDocument empty() { return {}; }

    friend bool operator==(const VantroDictionaryDocument&, const VantroDictionaryDocument&) = default;
};

} // namespace vantro
