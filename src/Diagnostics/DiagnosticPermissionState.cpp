/*
 * Converts permission states to and from their raw text through one table in enumeration order;
 * notDetermined becomes not_determined, so text and enumerator name can differ.
 */
#include "Diagnostics/DiagnosticPermissionState.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

constexpr RawValueTable<DiagnosticPermissionState, 5> table { {
    u"authorized",
    u"denied",
    u"not_determined",
    u"restricted",
    u"unknown",
} };

} // namespace

QString rawValue(DiagnosticPermissionState value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticPermissionState> diagnosticPermissionStateFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
