/*
 * Converts categories to and from their report text through one table in enumerator order; the
 * text can differ from the enumerator, as "custom_asr" does for customASR.
 */
#include "Diagnostics/DiagnosticCategory.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

constexpr RawValueTable<DiagnosticCategory, 7> table { {
    u"application",
    u"authentication",
    u"dictation",
    u"insertion",
    u"update",
    u"custom_asr",
    u"custom_optimization",
} };

} // namespace

QString rawValue(DiagnosticCategory value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticCategory> diagnosticCategoryFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
