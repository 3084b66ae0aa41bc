/*
 * Converts architectures to and from their report text through one table, whose strings must stay
 * in the order of the enumerators.
 */
#include "Diagnostics/DiagnosticArchitecture.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

constexpr RawValueTable<DiagnosticArchitecture, 3> table { {
    u"arm64",
    u"x86_64",
    u"unknown",
} };

} // namespace

QString rawValue(DiagnosticArchitecture value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticArchitecture> diagnosticArchitectureFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
