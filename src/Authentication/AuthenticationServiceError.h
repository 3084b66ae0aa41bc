#pragma once

#include "Support/CodedError.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <ostream>

namespace vantro {

enum class AuthenticationServiceErrorCode {
    verificationIncorrect, // attemptsRemaining
    verificationRetryLimited, // retryAfterSeconds
    verificationLocked, // retryAfterSeconds
    sendCooldown, // retryAfterSeconds
    sendQuotaLimited, // retryAfterSeconds
    tooManyRequests, // retryAfterSeconds
    serviceUnavailable, // optional retryAfterSeconds
    invalidPhone,
    invalidEnrollmentCredential,
    invalidVerificationCode,
    verificationCodeInvalidOrExpired,
    smsChallengeExpired,
    smsChallengeExhausted,
    phoneNotAllowed,
    authenticationRequired,
    sessionReplaced,
    sessionReplayed,
    accountDisabled,
    protocolViolation,
};

// Every failure of sign-in and of the signed-in session, as one closed set. Cases with a
// payload carry a number of seconds (or of remaining attempts); the rest carry nothing.
// Equality includes the payload. Waits are kept exactly as the server sent them; whoever
// turns one into a deadline saturates it.
class AuthenticationServiceError
    : public CodedError<AuthenticationServiceError, AuthenticationServiceErrorCode, std::optional<qint64>> {
public:
    explicit AuthenticationServiceError(Code code, std::optional<qint64> value = std::nullopt) noexcept
        : CodedError(code, value)
    {
    }

    static AuthenticationServiceError verificationIncorrect(qint64 attemptsRemaining)
    {
        return AuthenticationServiceError(Code::verificationIncorrect, attemptsRemaining);
    }
    static AuthenticationServiceError verificationRetryLimited(qint64 retryAfterSeconds)
    {
        return AuthenticationServiceError(Code::verificationRetryLimited, retryAfterSeconds);
    }
    static AuthenticationServiceError verificationLocked(qint64 retryAfterSeconds)
    {
        return AuthenticationServiceError(Code::verificationLocked, retryAfterSeconds);
    }
    static AuthenticationServiceError sendCooldown(qint64 retryAfterSeconds)
    {
        return AuthenticationServiceError(Code::sendCooldown, retryAfterSeconds);
    }
    static AuthenticationServiceError sendQuotaLimited(qint64 retryAfterSeconds)
    {
        return AuthenticationServiceError(Code::sendQuotaLimited, retryAfterSeconds);
    }
    static AuthenticationServiceError tooManyRequests(qint64 retryAfterSeconds)
    {
        return AuthenticationServiceError(Code::tooManyRequests, retryAfterSeconds);
    }
    static AuthenticationServiceError serviceUnavailable(
        std::optional<qint64> retryAfterSeconds = std::nullopt)
    {
        return AuthenticationServiceError(Code::serviceUnavailable, retryAfterSeconds);
    }

    // attemptsRemaining or retryAfterSeconds, for the cases that carry one.
    std::optional<qint64> value() const { return detail(); }

    // The four cases after which the session is over on the service's side.
    bool isSessionEnding() const;

    // The case name as declared ("sendCooldown"), without its payload.
    static const char* describe(Code code) noexcept;
    static QString caseName(Code code) { return QString::fromLatin1(describe(code)); }

    // The case name with its payload, for example "sendCooldown(retryAfterSeconds: 45)".
    // Payloads are counts and seconds, never secrets.
    QString toString() const;

    friend std::ostream& operator<<(std::ostream& stream, const AuthenticationServiceError& error)
    {
        return stream << error.toString().toStdString();
    }
    friend void PrintTo(const AuthenticationServiceError& error, std::ostream* stream) { *stream << error; }
};

} // namespace vantro
