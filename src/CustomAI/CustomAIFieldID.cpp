/*
 * Maps each field identifier to its external string and back through one table, so the two
 * directions cannot disagree.
 */
#include "CustomAI/CustomAIFieldID.h"

#include "Support/RawValueTable.h"

namespace vantro {

namespace {

// Entries stand in the enum's declaration order: accessToken is 2, and its string is the third.
constexpr RawValueTable<CustomAIFieldID, customAIFieldIDCount> table { {
    u"api-key",
    u"app-id",
    u"access-token",
    u"resource-id",
    u"secret-id",
    u"secret-key",
    u"api-secret",
    u"endpoint-id",
} };

} // namespace

std::array<CustomAIFieldID, customAIFieldIDCount> allCustomAIFieldIDs()
{
    // The cast below relies on the enum numbering its cases from 0 without gaps.
    std::array<CustomAIFieldID, customAIFieldIDCount> values {};
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = static_cast<CustomAIFieldID>(index);
    return values;
}

QString rawValue(CustomAIFieldID value)
{
    return table.rawValue(value);
}

std::optional<CustomAIFieldID> customAIFieldIDFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
