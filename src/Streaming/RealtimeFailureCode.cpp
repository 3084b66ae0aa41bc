#include "Streaming/RealtimeFailureCode.h"

namespace vantro {

QString rawValue(RealtimeFailureCode code)
{
    switch (code) {
    case RealtimeFailureCode::authRequired:
        return QStringLiteral("AUTH_REQUIRED");
    case RealtimeFailureCode::sessionReplaced:
        return QStringLiteral("SESSION_REPLACED");
    case RealtimeFailureCode::sessionExpired:
        return QStringLiteral("SESSION_EXPIRED");
    case RealtimeFailureCode::accountDisabled:
        return QStringLiteral("ACCOUNT_DISABLED");
    case RealtimeFailureCode::tooManyRequests:
        return QStringLiteral("TOO_MANY_REQUESTS");
    case RealtimeFailureCode::billingQuotaExhausted:
        return QStringLiteral("BILLING_QUOTA_EXHAUSTED");
    case RealtimeFailureCode::protocolError:
        return QStringLiteral("PROTOCOL_ERROR");
    case RealtimeFailureCode::audioLimitExceeded:
        return QStringLiteral("AUDIO_LIMIT_EXCEEDED");
    case RealtimeFailureCode::upstreamUnavailable:
        return QStringLiteral("UPSTREAM_UNAVAILABLE");
    case RealtimeFailureCode::finalTimeout:
        return QStringLiteral("FINAL_TIMEOUT");
    }
    return {};
}

std::optional<RealtimeFailureCode> realtimeFailureCodeFromRawValue(QStringView raw)
{
    for (const RealtimeFailureCode code : allRealtimeFailureCodes) {
        if (raw == rawValue(code))
            return code;
    }
    return std::nullopt;
}

} // namespace vantro
