#include "Services/PasteableText.h"

namespace vantro {

QString pasteableText(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        if (!control || code == u'\n' || code == u'\t')
            result.append(unit);
    }
    return result;
}

} // namespace vantro
