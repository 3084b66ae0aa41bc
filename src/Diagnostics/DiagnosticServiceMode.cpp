#include "Diagnostics/DiagnosticServiceMode.h"

#include "Diagnostics/DiagnosticRawValueTable.h"

namespace vantro {
namespace {

constexpr DiagnosticRawValueTable<DiagnosticServiceMode, 2> table { {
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
