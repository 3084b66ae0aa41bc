/*
 * Converts a mode to and from its stored string; the JSON functions wrap the string ones, so both
 * forms accept the same two spellings.
 */
#include "Domain/DictationMode.h"

namespace vantro {

QString rawValue(DictationMode mode)
{
    switch (mode) {
    case DictationMode::smart:
        return QStringLiteral("smart");
    case DictationMode::verbatim:
        return QStringLiteral("verbatim");
    }
    return {};
}

std::optional<DictationMode> dictationModeFromRawValue(QStringView raw)
{
    if (raw == u"smart")
        return DictationMode::smart;
    if (raw == u"verbatim")
        return DictationMode::verbatim;
    return std::nullopt;
}

QJsonValue toJson(DictationMode mode)
{
    return QJsonValue(rawValue(mode));
}

std::optional<DictationMode> dictationModeFromJson(const QJsonValue& value)
{
    // Numbers, null and undefined values give nothing instead of being converted to text.
    if (!value.isString())
        return std::nullopt;
    return dictationModeFromRawValue(value.toString());
}

} // namespace vantro
