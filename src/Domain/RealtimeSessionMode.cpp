/*
 * Converts session modes to and from their text form through one shared table.
 */
#include "Domain/RealtimeSessionMode.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// Strings match enumerators by position, so keep both orders equal.
constexpr RawValueTable<RealtimeSessionMode, 3> table { {
    u"smart",
    u"verbatim",
    u"dictation",
} };

} // namespace

QString rawValue(RealtimeSessionMode value)
{
    return table.rawValue(value);
}

std::optional<RealtimeSessionMode> realtimeSessionModeFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
