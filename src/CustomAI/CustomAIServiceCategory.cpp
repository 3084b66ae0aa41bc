/*
 * Converts service categories to and from their external strings through one constant table, so
 * both directions share the same spellings.
 */
#include "CustomAI/CustomAIServiceCategory.h"

#include "Support/RawValueTable.h"

namespace vantro {

namespace {

constexpr RawValueTable<CustomAIServiceCategory, customAIServiceCategoryCount> table { {
    u"asr",
    u"optimization",
} };

} // namespace

std::array<CustomAIServiceCategory, customAIServiceCategoryCount> allCustomAIServiceCategorys()
{
    std::array<CustomAIServiceCategory, customAIServiceCategoryCount> values {};
    // The cast needs enumerators numbered from 0 without gaps: index 0 gives asr, index 1 gives
    // optimization, and the loop ends at 2.
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = static_cast<CustomAIServiceCategory>(index);
    return values;
}

QString rawValue(CustomAIServiceCategory value)
{
    return table.rawValue(value);
}

std::optional<CustomAIServiceCategory> customAIServiceCategoryFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
