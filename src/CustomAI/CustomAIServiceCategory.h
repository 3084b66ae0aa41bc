#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantro {

// The two kinds of outside service a user may configure.
enum class CustomAIServiceCategory {
    asr,
    optimization,
};

inline constexpr std::size_t customAIServiceCategoryCount = 2;
// Every case, in declaration order.
std::array<CustomAIServiceCategory, customAIServiceCategoryCount> allCustomAIServiceCategorys();

// The identifier's only external form (document keys and values, secret item accounts).
QString rawValue(CustomAIServiceCategory value);
// Exact, case-sensitive match.
std::optional<CustomAIServiceCategory> customAIServiceCategoryFromRawValue(QStringView raw);

} // namespace vantro
