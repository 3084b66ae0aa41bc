/*
 * Describes a session by its account's masked phone, with fixed words for both identifiers.
 */
#include "Authentication/AuthenticatedSession.h"

namespace vantro {

QString AuthenticatedSession::toString() const
{
    return QStringLiteral("AuthenticatedSession(account: %1, deviceID: (redacted), sessionID: (redacted))")
        .arg(account.maskedPhoneDescription());
}

} // namespace vantro
