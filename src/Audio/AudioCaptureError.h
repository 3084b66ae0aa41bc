/*
 * Defines the codes audio capture can fail with and the exception type that carries one. The
 * constructors come from the CodedError base, which receives the class and its code type as
 * template arguments, while describe() needs only a code and no error object.
 */
#pragma once

#include "Support/CodedError.h"

namespace vantro {

// A new code also needs its own case wherever codes are turned into text, or it gets the general
// wording.
enum class AudioCaptureErrorCode {
    invalidState,
    microphoneUnavailable,
    conversionUnavailable,
    conversionFailed,
    frameBufferOverflow,
    calibrationRequired,
    inputDeviceChanged,
    nearSpeechNotDetected,
};

// The closed error vocabulary of audio capture.
class AudioCaptureError : public CodedError<AudioCaptureError, AudioCaptureErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::invalidState:
            return "audio capture: invalidState";
        case Code::microphoneUnavailable:
            return "audio capture: microphoneUnavailable";
        case Code::conversionUnavailable:
            return "audio capture: conversionUnavailable";
        case Code::conversionFailed:
            return "audio capture: conversionFailed";
        case Code::frameBufferOverflow:
            return "audio capture: frameBufferOverflow";
        case Code::calibrationRequired:
            return "audio capture: calibrationRequired";
        case Code::inputDeviceChanged:
            return "audio capture: inputDeviceChanged";
        case Code::nearSpeechNotDetected:
            return "audio capture: nearSpeechNotDetected";
        }
        return "audio capture error";
    }
};

} // namespace vantro
