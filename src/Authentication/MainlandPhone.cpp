/*
 * Turns typed text into a normalised phone value and renders it masked or redacted. parse() holds
 * all the rules and the throwing constructor delegates to it, so both accept the same input.
 */
#include "Authentication/MainlandPhone.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Support/Redacted.h"
#include "Support/Unicode.h"

#include <algorithm>

namespace vantro {

MainlandPhone::MainlandPhone(QStringView typed)
{
    std::optional<MainlandPhone> parsed = parse(typed);
    if (!parsed)
        throw AuthenticationServiceError(AuthenticationServiceError::Code::invalidPhone);
    m_value = std::move(parsed->m_value);
}

std::optional<MainlandPhone> MainlandPhone::parse(QStringView typed)
{
    QString remainder;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        char32_t scalar = typed[i].unicode();
        // Joins a surrogate pair so that the test below sees the whole code point; an unpaired
        // surrogate goes on alone and fails the digit check.
        if (QChar::isHighSurrogate(scalar) && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            ++i;
        }
        if (Unicode::isWhitespaceOrNewline(scalar) || scalar == U'-' || scalar == U'(' || scalar == U')')
            continue;
        remainder.append(QString::fromUcs4(&scalar, 1));
    }
    // Stripped after the separators, so "(+86) 139" still matches. One prefix goes at most: a
    // second leaves a "+" that is no digit.
    if (remainder.startsWith(u"+86"))
        remainder.remove(0, 3);

    const auto isAsciiDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const bool accepted = remainder.size() == 11 && std::ranges::all_of(remainder, isAsciiDigit)
        && remainder[0] == u'1' && remainder[1] >= u'3' && remainder[1] <= u'9';
    if (!accepted)
        return std::nullopt;
    MainlandPhone phone;
    phone.m_value = QStringLiteral("+86") + remainder;
    return phone;
}

QString MainlandPhone::maskedDisplayPhone() const
{
    // Skips "+86": "+8613912345678" becomes "139****5678".
    const QStringView digits = QStringView(m_value).mid(3);
    return digits.left(3).toString() + QStringLiteral("****") + digits.right(4).toString();
}

QString MainlandPhone::toString() const
{
    return redactedDescription("MainlandPhone");
}

} // namespace vantro
