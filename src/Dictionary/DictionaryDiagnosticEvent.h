#pragma once

#include "Dictionary/DictionaryDiagnosticCategory.h"
#include "Dictionary/DictionaryDiagnosticStage.h"

#include <QtGlobal>

#include <optional>

namespace vantro {

// A content-free report of a failed dictionary operation or of a load that skipped rows:
// never a term, a transcript, a path or an error message.
struct DictionaryDiagnosticEvent {
    DictionaryDiagnosticStage stage;
    DictionaryDiagnosticCategory category;
    // Present only with partialRowsSkipped.
    std::optional<qint64> skippedLineCount;
    // The loaded document's version with partialRowsSkipped, the declared version with
    // unsupportedSchema, absent otherwise.
    std::optional<qint64> schemaVersion;

    friend bool operator==(const DictionaryDiagnosticEvent&, const DictionaryDiagnosticEvent&) = default;
};

} // namespace vantro
