#pragma once

#include "CustomAI/CustomAITestScope.h"
#include "UI/ThemeColor.h"

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace vantro {

// Small pure rules the custom-provider settings page draws with.
class CustomAISettingsPresentation {
public:
    CustomAISettingsPresentation() = delete;

    // One piece of a composed text: without a font it takes the font of the whole.
    struct TextRun {
        QString text;
        std::optional<QFont> font;
        friend bool operator==(const TextRun&, const TextRun&) = default;
    };

    // The non-empty names, speech recognition first, joined by " · ".
    static QString selectedProviderNames(
        const std::optional<QString>& asr, const std::optional<QString>& optimization);
    // The image drawn on a provider's card, by the provider's raw identifier; none for others.
    static std::optional<QString> logoAsset(const QString& providerID);
    // The footer status colour: the outcome of the full test when there is one, else whether
    // custom providers are switched on.
    static const ThemeColor& footerStatusColor(CustomAITestStatus allScopeStatus, bool isEnabled);
    // The text split at every right single quotation mark, each mark drawn in the system font
    // of the given size and weight: the interface font draws it poorly.
    static QList<TextRun> apostropheSafeText(const QString& text, qreal pointSize, QFont::Weight weight);
};

} // namespace vantro
