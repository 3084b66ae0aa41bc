/*
 * Converts the speech-recognition provider identifiers to and from their external strings through
 * one constant table, whose strings stand in the enum's declaration order.
 */
#include "CustomAI/CustomAIASRProviderID.h"

#include "Support/RawValueTable.h"

namespace vantro {

namespace {

constexpr RawValueTable<CustomAIASRProviderID, customAIASRProviderIDCount> table { {
    u"alibaba-bailian",
    u"volcengine",
    u"tencent-cloud",
    u"iflytek",
    u"openai",
} };

} // namespace

std::array<CustomAIASRProviderID, customAIASRProviderIDCount> allCustomAIASRProviderIDs()
{
    std::array<CustomAIASRProviderID, customAIASRProviderIDCount> values {};
    // The cast relies on the enumerators keeping their implicit values from 0 up; index 1 gives
    // volcengine.
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = static_cast<CustomAIASRProviderID>(index);
    return values;
}

QString rawValue(CustomAIASRProviderID value)
{
    return table.rawValue(value);
}

std::optional<CustomAIASRProviderID> customAIASRProviderIDFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
