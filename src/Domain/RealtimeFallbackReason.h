#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace vantro {

// Why a smart dictation fell back to the verbatim text.
enum class RealtimeFallbackReason {
    textOptimizationTimeout,
    textOptimizationProviderFailed,
    textOptimizationEmptyResult,
    textOptimizationFidelityRejected,
    textOptimizationFailed,
};

QString rawValue(RealtimeFallbackReason reason);
std::optional<RealtimeFallbackReason> realtimeFallbackReasonFromRawValue(QStringView raw);

} // namespace vantro
