#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vantro {

// The kind of problem a dictionary diagnostic event reports; the raw values are the texts
// written to the log.
enum class DictionaryDiagnosticCategory {
    partialRowsSkipped,
    readFailed,
    directoryCreationFailed,
    writeFailed,
    oversizedFile,
    invalidUTF8,
    missingSchema,
    unsupportedSchema,
    invalidStructure,
    validationFailed,
    unknown,
};

QString rawValue(DictionaryDiagnosticCategory category);
// Exact, case-sensitive.
std::optional<DictionaryDiagnosticCategory> dictionaryDiagnosticCategoryFromRawValue(QStringView raw);

} // namespace vantro
