/*
 * Converts interface languages to and from their raw text through one shared table, whose entries
 * follow the order of the enumeration.
 */
#include "Diagnostics/DiagnosticLocale.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

constexpr RawValueTable<DiagnosticLocale, 2> table { {
    u"zh-Hans",
    u"en",
} };

} // namespace

QString rawValue(DiagnosticLocale value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticLocale> diagnosticLocaleFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
