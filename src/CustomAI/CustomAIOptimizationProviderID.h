#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantro {

// A text-optimisation (chat-completions) provider of the catalog.
enum class CustomAIOptimizationProviderID {
    alibabaBailian,
    volcengine,
    deepSeek,
    kimi,
    glm,
    openAI,
};

inline constexpr std::size_t customAIOptimizationProviderIDCount = 6;
// Every case, in declaration order.
std::array<CustomAIOptimizationProviderID, customAIOptimizationProviderIDCount>
allCustomAIOptimizationProviderIDs();

// The identifier's only external form (document keys and values, secret item accounts).
QString rawValue(CustomAIOptimizationProviderID value);
// Exact, case-sensitive match.
std::optional<CustomAIOptimizationProviderID> customAIOptimizationProviderIDFromRawValue(QStringView raw);

} // namespace vantro
