/*
 * Converts categories to their log texts and back through one table, so both directions agree.
 */
#include "Dictionary/DictionaryDiagnosticCategory.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// The rows name no enumerator, so their order must match the enum's declaration: readFailed has
// value 1 and takes the second row.
constexpr RawValueTable<DictionaryDiagnosticCategory, 11> table { {
    u"partialRowsSkipped",
    u"readFailed",
    u"directoryCreationFailed",
    u"writeFailed",
    u"oversizedFile",
    u"invalidUTF8",
    u"missingSchema",
    u"unsupportedSchema",
    u"invalidStructure",
    u"validationFailed",
    u"unknown",
} };

} // namespace

QString rawValue(DictionaryDiagnosticCategory value)
{
    return table.rawValue(value);
}

std::optional<DictionaryDiagnosticCategory> dictionaryDiagnosticCategoryFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
