#include "UI/CustomAI/CustomAISettingsPresentation.h"

#include "UI/VantroTheme.h"

#include <QFontDatabase>

namespace vantro {

QString CustomAISettingsPresentation::selectedProviderNames(
    const std::optional<QString>& asr, const std::optional<QString>& optimization)
{
    QStringList names;
    for (const auto& name : { asr, optimization })
        if (name && !name->isEmpty())
            names << *name;
    return names.join(QStringLiteral(" · "));
}

std::optional<QString> CustomAISettingsPresentation::logoAsset(const QString& providerID)
{
    static const std::pair<const char*, const char*> assets[] = {
        { "alibaba-bailian", "CustomAIAlibaba" },
        { "volcengine", "CustomAIVolcengine" },
        { "deepseek", "CustomAIDeepSeek" },
        { "kimi", "CustomAIKimi" },
        { "glm", "CustomAIGLM" },
    };
    for (const auto& [identifier, asset] : assets)
        if (providerID == QLatin1String(identifier))
            return QString::fromLatin1(asset);
    return std::nullopt;
}

const ThemeColor& CustomAISettingsPresentation::footerStatusColor(
    CustomAITestStatus allScopeStatus, bool isEnabled)
{
    if (allScopeStatus == CustomAITestStatus::passed)
        return VantroTheme::Palette::success();
    if (allScopeStatus == CustomAITestStatus::failed)
        return VantroTheme::Palette::error();
    return isEnabled ? VantroTheme::Palette::warmAccent() : VantroTheme::Palette::secondaryText();
}

QList<CustomAISettingsPresentation::TextRun> CustomAISettingsPresentation::apostropheSafeText(
    const QString& text, qreal pointSize, QFont::Weight weight)
{
    const QStringList pieces = text.split(QChar(0x2019), Qt::KeepEmptyParts);
    // The desktop's Latin interface face. A Chinese desktop's general font (and fontconfig's
    // "sans-serif" there) is often a CJK face whose quotation marks are full-width, which is
    // what this run avoids: name Latin faces first and leave the rest to fontconfig.
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    system.setFamilies({ QStringLiteral("Cantarell"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
        QStringLiteral("Liberation Sans"), system.family() });
    system.setStyleHint(QFont::SansSerif);
    // The same units as the interface faces (pixels).
    system.setPixelSize(qRound(pointSize));
    system.setWeight(weight);
    QList<TextRun> runs { { pieces.first(), std::nullopt } };
    for (qsizetype index = 1; index < pieces.size(); ++index) {
        runs.append({ QString(QChar(0x2019)), system });
        runs.append({ pieces[index], std::nullopt });
    }
    return runs;
}

} // namespace vantro
