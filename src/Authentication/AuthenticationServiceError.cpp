#include "Authentication/AuthenticationServiceError.h"

namespace vantro {

bool AuthenticationServiceError::isSessionEnding() const
{
    switch (m_code) {
    case Code::authenticationRequired:
    case Code::sessionReplaced:
    case Code::sessionReplayed:
    case Code::accountDisabled:
        return true;
    default:
        return false;
    }
}

QString AuthenticationServiceError::caseName(Code code)
{
    switch (code) {
    case Code::verificationIncorrect:
        return QStringLiteral("verificationIncorrect");
    case Code::verificationRetryLimited:
        return QStringLiteral("verificationRetryLimited");
    case Code::verificationLocked:
        return QStringLiteral("verificationLocked");
    case Code::sendCooldown:
        return QStringLiteral("sendCooldown");
    case Code::sendQuotaLimited:
        return QStringLiteral("sendQuotaLimited");
    case Code::tooManyRequests:
        return QStringLiteral("tooManyRequests");
    case Code::serviceUnavailable:
        return QStringLiteral("serviceUnavailable");
    case Code::invalidPhone:
        return QStringLiteral("invalidPhone");
    case Code::invalidEnrollmentCredential:
        return QStringLiteral("invalidEnrollmentCredential");
    case Code::invalidVerificationCode:
        return QStringLiteral("invalidVerificationCode");
    case Code::verificationCodeInvalidOrExpired:
        return QStringLiteral("verificationCodeInvalidOrExpired");
    case Code::smsChallengeExpired:
        return QStringLiteral("smsChallengeExpired");
    case Code::smsChallengeExhausted:
        return QStringLiteral("smsChallengeExhausted");
    case Code::phoneNotAllowed:
        return QStringLiteral("phoneNotAllowed");
    case Code::authenticationRequired:
        return QStringLiteral("authenticationRequired");
    case Code::sessionReplaced:
        return QStringLiteral("sessionReplaced");
    case Code::sessionReplayed:
        return QStringLiteral("sessionReplayed");
    case Code::accountDisabled:
        return QStringLiteral("accountDisabled");
    case Code::protocolViolation:
        return QStringLiteral("protocolViolation");
    }
    return QStringLiteral("unknown");
}

QString AuthenticationServiceError::toString() const
{
    const QString name = caseName(m_code);
    switch (m_code) {
    case Code::verificationIncorrect:
        return name + QStringLiteral("(attemptsRemaining: %1)").arg(m_value.value_or(0));
    case Code::verificationRetryLimited:
    case Code::verificationLocked:
    case Code::sendCooldown:
    case Code::sendQuotaLimited:
    case Code::tooManyRequests:
        return name + QStringLiteral("(retryAfterSeconds: %1)").arg(m_value.value_or(0));
    case Code::serviceUnavailable:
        return m_value ? name + QStringLiteral("(retryAfterSeconds: %1)").arg(*m_value)
                       : name + QStringLiteral("(retryAfterSeconds: none)");
    default:
        return name;
    }
}

} // namespace vantro
