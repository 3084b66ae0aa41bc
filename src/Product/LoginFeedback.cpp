/*
 * Writes sign-in feedback as readable text for streams, and through PrintTo() for test output. The
 * stream operator prints the name from debugName() and adds the number for the kinds that carry
 * one.
 */
#include "Product/LoginFeedback.h"

namespace vantro {

// Returns string literals, so the pointer stays valid and must not be freed. A value outside the
// enum gives "?".
const char* debugName(LoginFeedback::Kind kind)
{
    using Kind = LoginFeedback::Kind;
    switch (kind) {
    case Kind::none:
        return "none";
    case Kind::termsRequired:
        return "termsRequired";
    case Kind::invalidPhone:
        return "invalidPhone";
    case Kind::verificationIncorrect:
        return "verificationIncorrect";
    case Kind::verificationInvalid:
        return "verificationInvalid";
    case Kind::verificationRetryLimited:
        return "verificationRetryLimited";
    case Kind::verificationLocked:
        return "verificationLocked";
    case Kind::challengeExpired:
        return "challengeExpired";
    case Kind::challengeExhausted:
        return "challengeExhausted";
    case Kind::sendCooldown:
        return "sendCooldown";
    case Kind::sendQuotaLimited:
        return "sendQuotaLimited";
    case Kind::sendUnavailable:
        return "sendUnavailable";
    case Kind::serviceUnavailable:
        return "serviceUnavailable";
    case Kind::keyringUnavailable:
        return "keyringUnavailable";
    case Kind::keyringNeeded:
        return "keyringNeeded";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& stream, const LoginFeedback& feedback)
{
    stream << debugName(feedback.kind());
    // sendCooldown with 30 prints "sendCooldown(30)", and with 0 still "sendCooldown(0)";
    // termsRequired prints its name alone. A new kind with a value must be listed here, or its
    // number is left out.
    switch (feedback.kind()) {
    case LoginFeedback::Kind::verificationIncorrect:
    case LoginFeedback::Kind::verificationRetryLimited:
    case LoginFeedback::Kind::verificationLocked:
    case LoginFeedback::Kind::sendCooldown:
    case LoginFeedback::Kind::sendQuotaLimited:
        stream << '(' << feedback.value() << ')';
        break;
    default:
        break;
    }
    return stream;
}

} // namespace vantro
