#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

namespace vantro {

// The mode of the next dictation: refined by a language model ("smart") or kept word
// for word ("verbatim"). The raw value is what the mode store persists.
enum class DictationMode {
    smart,
    verbatim,
};

QString rawValue(DictationMode mode);

// Exactly "smart" or "verbatim" (case-sensitive, no surrounding space); anything else
// yields nothing.
std::optional<DictationMode> dictationModeFromRawValue(QStringView raw);

// JSON form: the raw value as a string.
QJsonValue toJson(DictationMode mode);
std::optional<DictationMode> dictationModeFromJson(const QJsonValue& value);

} // namespace vantro
