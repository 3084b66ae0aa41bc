#pragma once

#include <QStringView>

namespace vantro {

// The one test every custom-AI value passes before it is stored or sent: equal to itself
// trimmed of white space and newlines at both ends, not empty, at most `maximumBytes` bytes
// in UTF-8, and free of control and format characters (general categories Cc and Cf).
// Credentials and field values allow none of them; request texts allow the line feed.
class CustomAITextValidity {
public:
    CustomAITextValidity() = delete;

    static constexpr qsizetype maximumValueBytes = 16384;

    static bool isValidValue(QStringView value, qsizetype maximumBytes = maximumValueBytes);
    static bool isValidText(QStringView text, qsizetype maximumBytes);
};

} // namespace vantro
