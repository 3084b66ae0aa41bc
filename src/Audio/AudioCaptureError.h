#pragma once

#include <exception>

namespace vantro {

// The closed error vocabulary of audio capture.
class AudioCaptureError : public std::exception {
public:
    enum class Code {
        invalidState,
        microphoneUnavailable,
        conversionUnavailable,
        conversionFailed,
        frameBufferOverflow,
        calibrationRequired,
        inputDeviceChanged,
        nearSpeechNotDetected,
    };

    explicit AudioCaptureError(Code code) : m_code(code) { }

    Code code() const { return m_code; }
    const char* what() const noexcept override;

private:
    Code m_code;
};

} // namespace vantro
