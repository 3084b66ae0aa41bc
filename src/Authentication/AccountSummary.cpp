/*
 * Describes an account for logs and streams, letting the phone text through only once its shape
 * has been checked.
 */
#include "Authentication/AccountSummary.h"

namespace vantro {

QString AccountSummary::maskedPhoneDescription() const
{
    // QChar::isDigit would also accept digits of other scripts.
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const QString& text = maskedPhone;
    // The size test must come first, since it keeps the indexing in range.
    bool masked = text.size() == 11 && text[0] == u'1' && text[1] >= u'3' && text[1] <= u'9'
        && isDigit(text[2]) && QStringView(text).mid(3, 4) == u"****";
    for (qsizetype i = 7; masked && i < 11; ++i)
        masked = isDigit(text[i]);
    return masked ? text : QStringLiteral("(unrecognised)");
}

QString AccountSummary::toString() const
{
    return QStringLiteral("AccountSummary(maskedPhone: %1, loggedIn: %2, identity: %3)")
        .arg(maskedPhoneDescription(), loggedIn ? QStringLiteral("true") : QStringLiteral("false"),
            identity ? identity->toString() : QStringLiteral("none"));
}

} // namespace vantro
