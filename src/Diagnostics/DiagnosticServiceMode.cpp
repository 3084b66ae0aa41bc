/*
 * Converts service modes to and from their wire texts through one table, so both directions share
 * the same spelling.
 */
#include "Diagnostics/DiagnosticServiceMode.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// Entries follow the enum's declaration order.
constexpr RawValueTable<DiagnosticServiceMode, 2> table { {
    u"vantro_cloud",
    u"custom",
} };

} // namespace

QString rawValue(DiagnosticServiceMode value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticServiceMode> diagnosticServiceModeFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
