#include "Diagnostics/DiagnosticLocale.h"

#include "Diagnostics/DiagnosticRawValueTable.h"

namespace vantro {
namespace {

constexpr DiagnosticRawValueTable<DiagnosticLocale, 2> table { {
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
