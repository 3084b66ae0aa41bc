/*
 * Converts failure codes to and from their wire texts through one constant table that serves both
 * directions.
 */
#include "Streaming/RealtimeFailureCode.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// The entries name no enumerator, so they must keep the enum's declaration order and the count
// must match.
constexpr RawValueTable<RealtimeFailureCode, 10> table { {
    u"AUTH_REQUIRED",
    u"SESSION_REPLACED",
    u"SESSION_EXPIRED",
    u"ACCOUNT_DISABLED",
    u"TOO_MANY_REQUESTS",
    u"BILLING_QUOTA_EXHAUSTED",
    u"PROTOCOL_ERROR",
    u"AUDIO_LIMIT_EXCEEDED",
    u"UPSTREAM_UNAVAILABLE",
    u"FINAL_TIMEOUT",
} };

} // namespace

QString rawValue(RealtimeFailureCode value)
{
    return table.rawValue(value);
}

std::optional<RealtimeFailureCode> realtimeFailureCodeFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
