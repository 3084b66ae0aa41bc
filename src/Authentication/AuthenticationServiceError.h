#pragma once

#include <exception>
#include <optional>

namespace vantro {

// Failures of sign-in and session operations. Cases with a payload carry a number of
// seconds (or of remaining attempts); the rest carry nothing.
class AuthenticationServiceError : public std::exception {
public:
    enum class Code {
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

    explicit AuthenticationServiceError(Code code, std::optional<int> value = std::nullopt)
        : m_code(code)
        , m_value(value)
    {
    }

    Code code() const { return m_code; }
    // attemptsRemaining or retryAfterSeconds, for the cases that carry one.
    std::optional<int> value() const { return m_value; }
    const char* what() const noexcept override { return "AuthenticationServiceError"; }

    friend bool operator==(const AuthenticationServiceError& a, const AuthenticationServiceError& b)
    {
        return a.m_code == b.m_code && a.m_value == b.m_value;
    }

private:
    Code m_code;
    std::optional<int> m_value;
};

} // namespace vantro
