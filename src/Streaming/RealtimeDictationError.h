#pragma once

#include "Streaming/RealtimeFailureCode.h"

#include <exception>

namespace vantro {

// The error every streaming client reports to the dictation engine.
class RealtimeDictationError : public std::exception {
public:
    enum class Code {
        invalidState,
        invalidAudioFrame,
        audioLimitExceeded,
        authRequired,
        sessionReplaced,
        sessionExpired,
        accountDisabled,
        tooManyRequests,
        billingQuotaExhausted,
        protocolViolation,
        serviceUnavailable,
        finalTimeout,
        cancelled,
    };

    explicit RealtimeDictationError(Code code)
        : m_code(code)
    {
    }

    // The error a "session.failed" code stands for (a total mapping).
    static RealtimeDictationError fromServerFailure(RealtimeFailureCode serverFailure);

    Code code() const { return m_code; }
    // The case name; never carries content.
    const char* what() const noexcept override;

    friend bool operator==(const RealtimeDictationError& a, const RealtimeDictationError& b)
    {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
};

} // namespace vantro
