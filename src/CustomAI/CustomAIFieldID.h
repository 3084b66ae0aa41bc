#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantro {

// One credential or setting field of a provider; one vocabulary serves both categories.
enum class CustomAIFieldID {
    apiKey,
    appID,
    accessToken,
    resourceID,
    secretID,
    secretKey,
    apiSecret,
    endpointID,
};

inline constexpr std::size_t customAIFieldIDCount = 8;
// Every case, in declaration order.
std::array<CustomAIFieldID, customAIFieldIDCount> allCustomAIFieldIDs();

// The identifier's only external form (document keys and values, secret item accounts).
QString rawValue(CustomAIFieldID value);
// Exact, case-sensitive match.
std::optional<CustomAIFieldID> customAIFieldIDFromRawValue(QStringView raw);

} // namespace vantro
