#include "Domain/DictationText.h"

#include <QChar>

namespace vantro::DictationText {

bool isNonEmptyAfterTrimming(QStringView text)
{
    // QChar::isSpace is exactly category Z plus U+0009..U+000D and U+0085; no character
    // outside the Basic Multilingual Plane belongs to category Z, so UTF-16 units suffice.
    for (QChar ch : text) {
        if (!ch.isSpace())
            return true;
    }
    return false;
}

} // namespace vantro::DictationText
