#pragma once

#include <QtGlobal>

#include <ostream>

namespace vantro {

// The outcome of the last sign-in request, for the sign-in screen. The seconds are whole
// seconds until the user may try again, kept current by the sign-in flow.
class LoginFeedback {
public:
    enum class Kind {
        none,
        termsRequired,
        invalidPhone,
        verificationIncorrect, // attemptsRemaining
        verificationInvalid,
        verificationRetryLimited, // retryAfterSeconds
        verificationLocked, // retryAfterSeconds
        challengeExpired,
        challengeExhausted,
        sendCooldown, // retryAfterSeconds
        sendQuotaLimited, // retryAfterSeconds
        sendUnavailable,
        serviceUnavailable,
        // The verified session could not be kept: the system keyring is missing or locked.
        keyringUnavailable,
        // The verified session waits to be kept: the desktop has no keyring, and the user did
        // not make one when asked. Signing in again asks again.
        keyringNeeded,
    };

    LoginFeedback() = default; // none

    static LoginFeedback none() { return LoginFeedback(); }
    static LoginFeedback termsRequired() { return LoginFeedback(Kind::termsRequired); }
    static LoginFeedback invalidPhone() { return LoginFeedback(Kind::invalidPhone); }
    static LoginFeedback verificationIncorrect(qint64 attemptsRemaining)
    {
        return LoginFeedback(Kind::verificationIncorrect, attemptsRemaining);
    }
    static LoginFeedback verificationInvalid() { return LoginFeedback(Kind::verificationInvalid); }
    static LoginFeedback verificationRetryLimited(qint64 retryAfterSeconds)
    {
        return LoginFeedback(Kind::verificationRetryLimited, retryAfterSeconds);
    }
    static LoginFeedback verificationLocked(qint64 retryAfterSeconds)
    {
        return LoginFeedback(Kind::verificationLocked, retryAfterSeconds);
    }
    static LoginFeedback challengeExpired() { return LoginFeedback(Kind::challengeExpired); }
    static LoginFeedback challengeExhausted() { return LoginFeedback(Kind::challengeExhausted); }
    static LoginFeedback sendCooldown(qint64 retryAfterSeconds)
    {
        return LoginFeedback(Kind::sendCooldown, retryAfterSeconds);
    }
    static LoginFeedback sendQuotaLimited(qint64 retryAfterSeconds)
    {
        return LoginFeedback(Kind::sendQuotaLimited, retryAfterSeconds);
    }
    static LoginFeedback sendUnavailable() { return LoginFeedback(Kind::sendUnavailable); }
    static LoginFeedback serviceUnavailable() { return LoginFeedback(Kind::serviceUnavailable); }
    static LoginFeedback keyringUnavailable() { return LoginFeedback(Kind::keyringUnavailable); }
    static LoginFeedback keyringNeeded() { return LoginFeedback(Kind::keyringNeeded); }

    Kind kind() const { return m_kind; }
    // attemptsRemaining or retryAfterSeconds for the cases that carry one; 0 otherwise.
    qint64 value() const { return m_value; }

    friend bool operator==(const LoginFeedback&, const LoginFeedback&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const LoginFeedback& feedback);
    friend void PrintTo(const LoginFeedback& feedback, std::ostream* stream) { *stream << feedback; }

private:
    explicit LoginFeedback(Kind kind, qint64 value = 0)
        : m_kind(kind)
        , m_value(value)
    {
    }

    Kind m_kind = Kind::none;
    qint64 m_value = 0;
};

const char* debugName(LoginFeedback::Kind kind);

} // namespace vantro
