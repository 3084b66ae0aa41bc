#include "Domain/RealtimeFallbackReason.h"

namespace vantro {

QString rawValue(RealtimeFallbackReason reason)
{
    switch (reason) {
    case RealtimeFallbackReason::textOptimizationTimeout:
        return QStringLiteral("text_optimization_timeout");
    case RealtimeFallbackReason::textOptimizationProviderFailed:
        return QStringLiteral("text_optimization_provider_failed");
    case RealtimeFallbackReason::textOptimizationEmptyResult:
        return QStringLiteral("text_optimization_empty_result");
    case RealtimeFallbackReason::textOptimizationFidelityRejected:
        return QStringLiteral("text_optimization_fidelity_rejected");
    case RealtimeFallbackReason::textOptimizationFailed:
        return QStringLiteral("text_optimization_failed");
    }
    return {};
}

std::optional<RealtimeFallbackReason> realtimeFallbackReasonFromRawValue(QStringView raw)
{
    for (auto reason : { RealtimeFallbackReason::textOptimizationTimeout,
             RealtimeFallbackReason::textOptimizationProviderFailed, RealtimeFallbackReason::textOptimizationEmptyResult,
             RealtimeFallbackReason::textOptimizationFidelityRejected,
             RealtimeFallbackReason::textOptimizationFailed }) {
        if (raw == rawValue(reason))
            return reason;
    }
    return std::nullopt;
}

} // namespace vantro
