#pragma once

#include <exception>

namespace vantro {

// Why a microphone calibration did not produce a profile. A value (compared by case) and
// the error every calibration operation throws.
class MicrophoneCalibrationFailure : public std::exception {
public:
    enum class Code {
        inputDeviceUnavailable, // the current input device cannot be read
        inputDeviceChanged, // the default input device changed during calibration
        invalidPCM, // audio of the wrong size or shape, an incomplete capture, any foreign error
        insufficientSignalToNoise, // speech is not at least 10 dB above the quiet room
        insufficientSpeech, // fewer than 2000 ms of qualifying speech windows
        alreadyRunning, // a calibration is already running
    };

    explicit MicrophoneCalibrationFailure(Code code)
        : m_code(code)
    {
    }

    Code code() const { return m_code; }
    // The case name; never carries content.
    const char* what() const noexcept override;

    friend bool operator==(const MicrophoneCalibrationFailure& a, const MicrophoneCalibrationFailure& b)
    {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
};

// The case name, for messages and test output.
const char* debugName(MicrophoneCalibrationFailure::Code code);

} // namespace vantro
