#pragma once

#include <QStringView>

namespace vantro::DictationText {

// True when the text keeps at least one character after removing white space and line
// breaks from both ends: every character of Unicode category Z, U+0009 to U+000D and
// U+0085. Zero-width characters (U+200B, U+FEFF) are not white space and count.
bool isNonEmptyAfterTrimming(QStringView text);

} // namespace vantro::DictationText
