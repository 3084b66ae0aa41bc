/*
 * Builds the value for an accepted SMS request, refusing a malformed identifier, and prints it
 * without that identifier.
 */
#include "Authentication/SMSChallenge.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/ServiceIdentifier.h"

namespace vantro {

SMSChallenge::SMSChallenge(QString id, qint64 expiresInSeconds, qint64 resendAfterSeconds, Date issuedAt)
    : m_id(std::move(id))
    , m_expiresInSeconds(expiresInSeconds)
    , m_resendAfterSeconds(resendAfterSeconds)
    , m_issuedAt(issuedAt)
{
    // The member is tested because id has been moved from by now; the two lifetimes are kept as
    // given.
    if (!isServiceIdentifier(m_id))
        throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation);
}

QString SMSChallenge::toString() const
{
    return QStringLiteral("SMSChallenge(expiresInSeconds: %1, resendAfterSeconds: %2)")
        .arg(m_expiresInSeconds)
        .arg(m_resendAfterSeconds);
}

} // namespace vantro
