#pragma once

#include "Streaming/RealtimeFailureCode.h"
#include "Support/CodedError.h"

namespace vantro {

enum class RealtimeDictationErrorCode {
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

// The error every streaming client reports to the dictation engine.
class RealtimeDictationError : public CodedError<RealtimeDictationError, RealtimeDictationErrorCode> {
public:
    using CodedError::CodedError;

    // The error a "session.failed" code stands for (a total mapping).
    static RealtimeDictationError fromServerFailure(RealtimeFailureCode serverFailure);

    // The case name; never carries content.
    static const char* describe(Code code) noexcept;
};

} // namespace vantro
