#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantro {

// A speech-recognition provider of the catalog.
enum class CustomAIASRProviderID {
    alibabaBailian,
    volcengine,
    tencentCloud,
    iflytek,
    openAI,
};

inline constexpr std::size_t customAIASRProviderIDCount = 5;
// Every case, in declaration order.
std::array<CustomAIASRProviderID, customAIASRProviderIDCount> allCustomAIASRProviderIDs();

// The identifier's only external form (document keys and values, secret item accounts).
QString rawValue(CustomAIASRProviderID value);
// Exact, case-sensitive match.
std::optional<CustomAIASRProviderID> customAIASRProviderIDFromRawValue(QStringView raw);

} // namespace vantro
