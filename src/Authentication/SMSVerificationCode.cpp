/*
 * Turns typed text into a six-digit code in one pass; the throwing constructor goes through
 * parse(), so both ways in accept the same input.
 */
#include "Authentication/SMSVerificationCode.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Support/Redacted.h"
#include "Support/Unicode.h"

namespace vantro {

SMSVerificationCode::SMSVerificationCode(QStringView typed)
{
    std::optional<SMSVerificationCode> parsed = parse(typed);
    if (!parsed)
        throw AuthenticationServiceError(AuthenticationServiceError::Code::invalidVerificationCode);
    m_value = std::move(parsed->m_value);
}

std::optional<SMSVerificationCode> SMSVerificationCode::parse(QStringView typed)
{
    QString digits;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        char32_t scalar = typed[i].unicode();
        // A surrogate pair is joined and tested as one character; a lone half is outside the digit
        // range below.
        if (QChar::isHighSurrogate(scalar) && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            ++i;
        }
        if (Unicode::isWhitespaceOrNewline(scalar))
            continue;
        // A seventh digit is refused at once: "123 456" gives "123456", while "1234567" stops at
        // the 7.
        if (scalar < U'0' || scalar > U'9' || digits.size() == 6)
            return std::nullopt;
        digits.append(QChar(static_cast<char16_t>(scalar)));
    }
    if (digits.size() != 6)
        return std::nullopt;
    SMSVerificationCode code;
    code.m_value = std::move(digits);
    return code;
}

QString SMSVerificationCode::toString() const
{
    return redactedDescription("SMSVerificationCode");
}

} // namespace vantro
