#include "UI/VantroAccountDisplay.h"

#include <optional>

namespace vantro {

namespace {

    const QString chinaPrefix = QStringLiteral("+86");

    // Trims white space and line breaks from both ends (QString::trimmed covers both).
    QString trimmed(const QString& text) { return text.trimmed(); }

    // The 11 digits of a mainland-China mobile number, read the way the sign-in form reads one:
    // white space, line breaks, "-", "(" and ")" anywhere are dropped, then a leading "+86"; the rest
    // must be 11 ASCII digits, the first "1" and the second "3" to "9".
    std::optional<QString> mainlandDigits(const QString& text)
    {
        QString compact;
        compact.reserve(text.size());
        for (QChar character : text) {
            if (character.isSpace() || character == u'-' || character == u'(' || character == u')')
                continue;
            compact.append(character);
        }
        if (compact.startsWith(chinaPrefix))
            compact.remove(0, chinaPrefix.size());
        if (compact.size() != 11)
            return std::nullopt;
        for (QChar character : compact) {
            if (character < u'0' || character > u'9')
                return std::nullopt;
        }
        if (compact[0] != u'1' || compact[1] < u'3')
            return std::nullopt;
        return compact;
    }

} // namespace

QString VantroAccountDisplay::maskedPhone(const QString& phone)
{
    const QString text = trimmed(phone);
    if (const std::optional<QString> digits = mainlandDigits(text))
        return digits->left(3) + QStringLiteral("****") + digits->right(4);
    if (text.startsWith(chinaPrefix))
        return trimmed(text.mid(chinaPrefix.size()));
    return text;
}

} // namespace vantro
