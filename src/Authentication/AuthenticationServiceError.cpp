/*
 * Sorts authentication failures by whether they end the session, and puts them into words.
 * describe is the one source of the case names: toString adds the payload to them, and the
 * diagnostic logger derives its failure words from them, so renaming a case here changes log lines
 * too.
 */
#include "Authentication/AuthenticationServiceError.h"

namespace vantro {

bool AuthenticationServiceError::isSessionEnding() const
{
    switch (code()) {
    case Code::authenticationRequired:
    case Code::sessionReplaced:
    case Code::sessionReplayed:
    case Code::accountDisabled:
        return true;
    // A code not listed above leaves the session standing, so a new one that ends it must be added
    // here.
    default:
        return false;
    }
}

const char* AuthenticationServiceError::describe(Code code) noexcept
{
    // Without a default label, compilers can warn when an enumerator has no name here. The return
    // after the switch covers a value outside the enumeration.
    switch (code) {
    case Code::verificationIncorrect:
        return "verificationIncorrect";
    case Code::verificationRetryLimited:
        return "verificationRetryLimited";
    case Code::verificationLocked:
        return "verificationLocked";
    case Code::sendCooldown:
        return "sendCooldown";
    case Code::sendQuotaLimited:
        return "sendQuotaLimited";
    case Code::tooManyRequests:
        return "tooManyRequests";
    case Code::serviceUnavailable:
        return "serviceUnavailable";
    case Code::invalidPhone:
        return "invalidPhone";
    case Code::invalidEnrollmentCredential:
        return "invalidEnrollmentCredential";
    case Code::invalidVerificationCode:
        return "invalidVerificationCode";
    case Code::verificationCodeInvalidOrExpired:
        return "verificationCodeInvalidOrExpired";
    case Code::smsChallengeExpired:
        return "smsChallengeExpired";
    case Code::smsChallengeExhausted:
        return "smsChallengeExhausted";
    case Code::phoneNotAllowed:
        return "phoneNotAllowed";
    case Code::authenticationRequired:
        return "authenticationRequired";
    case Code::sessionReplaced:
        return "sessionReplaced";
    case Code::sessionReplayed:
        return "sessionReplayed";
    case Code::accountDisabled:
        return "accountDisabled";
    case Code::protocolViolation:
        return "protocolViolation";
    }
    return "unknown";
}

QString AuthenticationServiceError::toString() const
{
    const QString name = caseName(code());
    const std::optional<qint64> payload = value();
    switch (code()) {
    case Code::verificationIncorrect:
        // The public constructor accepts this code without a value; the text then shows 0 instead
        // of failing on an empty optional.
        return name + QStringLiteral("(attemptsRemaining: %1)").arg(payload.value_or(0));
    case Code::verificationRetryLimited:
    case Code::verificationLocked:
    case Code::sendCooldown:
    case Code::sendQuotaLimited:
    case Code::tooManyRequests:
        return name + QStringLiteral("(retryAfterSeconds: %1)").arg(payload.value_or(0));
    // Here a missing wait is a legitimate state, so it prints as "none" and stays distinct from a
    // wait of 0.
    case Code::serviceUnavailable:
        return payload ? name + QStringLiteral("(retryAfterSeconds: %1)").arg(*payload)
                       : name + QStringLiteral("(retryAfterSeconds: none)");
    // A value given to one of these codes is not printed, although it still counts in comparisons.
    default:
        return name;
    }
}

} // namespace vantro
