/*
 * Converts fallback reasons to and from their text form through one constant table that both
 * directions share.
 */
#include "Domain/RealtimeFallbackReason.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// Position alone ties a string to its enumerator, so both lists must keep the same order.
constexpr RawValueTable<RealtimeFallbackReason, 5> table { {
    u"text_optimization_timeout",
    u"text_optimization_provider_failed",
    u"text_optimization_empty_result",
    u"text_optimization_fidelity_rejected",
    u"text_optimization_failed",
} };

} // namespace

QString rawValue(RealtimeFallbackReason value)
{
    return table.rawValue(value);
}

std::optional<RealtimeFallbackReason> realtimeFallbackReasonFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
