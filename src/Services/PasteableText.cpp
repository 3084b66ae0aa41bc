/*
 * Filters text one UTF-16 unit at a time before it is pasted, and for a terminal also folds line
 * breaks into spaces.
 */
#include "Services/PasteableText.h"

namespace vantro {

namespace {

bool isDropped(char16_t code)
{
    const bool control = (code < 0x20 || (code >= 0x7F && code <= 0x9F)) && code != u'\n' && code != u'\t';
    const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    return control || bidi;
}

} // namespace

QString pasteableText(QStringView text, PasteDestination destination)
{
    QString result;
    result.reserve(text.size());
    bool pendingBreak = false;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        if (isDropped(code))
            continue;
        if (destination == PasteDestination::terminal) {
            if (code == u'\n') {
                // Together with the skip below, "a \n\n b" becomes "a b": one space for the whole
                // run.
                while (result.endsWith(u' ') || result.endsWith(u'\t'))
                    result.chop(1);
                pendingBreak = true;
                continue;
            }
            if (pendingBreak) {
                if (code == u' ' || code == u'\t')
                    continue;
                // A break at the start adds no space, and one at the end stays pending and
                // vanishes.
                if (!result.isEmpty())
                    result.append(u' ');
                pendingBreak = false;
            }
        }
        result.append(unit);
    }
    return result;
}

} // namespace vantro
