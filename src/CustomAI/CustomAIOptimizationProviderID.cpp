/*
 * Turns text-optimisation provider identifiers into their stored strings and back through one
 * fixed table, and lists the identifiers in order.
 */
#include "CustomAI/CustomAIOptimizationProviderID.h"

#include "Support/RawValueTable.h"

namespace vantro {

namespace {

// The request builder's optimizationRequest compares against the first five spellings literally,
// so a change here must be made there too.
constexpr RawValueTable<CustomAIOptimizationProviderID, customAIOptimizationProviderIDCount> table { {
    u"alibaba-bailian",
    u"volcengine",
    u"deepseek",
    u"kimi",
    u"glm",
    u"openai",
} };

} // namespace

std::array<CustomAIOptimizationProviderID, customAIOptimizationProviderIDCount>
allCustomAIOptimizationProviderIDs()
{
    std::array<CustomAIOptimizationProviderID, customAIOptimizationProviderIDCount> values {};
    // The enumerators have no explicit values, so they run from 0 to 5 and index 2 casts to
    // deepSeek.
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = static_cast<CustomAIOptimizationProviderID>(index);
    return values;
}

QString rawValue(CustomAIOptimizationProviderID value)
{
    return table.rawValue(value);
}

std::optional<CustomAIOptimizationProviderID> customAIOptimizationProviderIDFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
