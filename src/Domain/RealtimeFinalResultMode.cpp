/*
 * Converts result modes to and from their text form through one shared table.
 */
#include "Domain/RealtimeFinalResultMode.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// Texts stand in the enum's declaration order; reorder both together.
constexpr RawValueTable<RealtimeFinalResultMode, 3> table { {
    u"smart",
    u"verbatim",
    u"verbatim_fallback",
} };

} // namespace

QString rawValue(RealtimeFinalResultMode value)
{
    return table.rawValue(value);
}

std::optional<RealtimeFinalResultMode> realtimeFinalResultModeFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
