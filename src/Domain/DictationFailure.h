#pragma once

namespace vantro {

// The failures of a dictation that reach the user.
enum class DictationFailure {
    targetUnavailable,
    captureUnavailable,
    microphoneCalibrationRequired,
    inputDeviceChanged,
    nearSpeechNotDetected,
    serviceUnavailable,
    tooManyRequests,
    billingQuotaExhausted,
    protocolViolation,
    audioLimitExceeded,
    finalTimeout,
};

const char* debugName(DictationFailure failure);

} // namespace vantro
