#pragma once

#include <QString>
#include <array>
#include <optional>

namespace vantro {

// The interface language. Every launch starts in Simplified Chinese; the user may switch.
enum class VantroLanguage { simplifiedChinese, english };

inline constexpr std::array<VantroLanguage, 2> allVantroLanguages
    = { VantroLanguage::simplifiedChinese, VantroLanguage::english };

inline QString rawValue(VantroLanguage language)
{
    return language == VantroLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
}

// Accepts exactly "zh-Hans" and "en" (case-sensitive).
inline std::optional<VantroLanguage> vantroLanguageFromRawValue(const QString& raw)
{
    for (VantroLanguage language : allVantroLanguages) {
        if (raw == rawValue(language))
            return language;
    }
    return std::nullopt;
}

// The two-way choice every text of the interface makes: the English text for english, the
// Chinese text otherwise.
inline QString vantroText(VantroLanguage language, const QString& chinese, const QString& english)
{
    return language == VantroLanguage::english ? english : chinese;
}

} // namespace vantro
