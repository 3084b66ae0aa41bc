#include "Authentication/AccountSummary.h"

namespace vantro {

QString AccountSummary::toString() const
{
    return QStringLiteral("AccountSummary(maskedPhone: %1, loggedIn: %2, identity: %3)")
        .arg(maskedPhone, loggedIn ? QStringLiteral("true") : QStringLiteral("false"),
            identity ? identity->toString() : QStringLiteral("none"));
}

} // namespace vantro
