#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class MicrophoneCalibrationFailureCode {
    inputDeviceUnavailable, // the current input device cannot be read
    inputDeviceChanged, // the default input device changed during calibration
    invalidPCM, // audio of the wrong size or shape, an incomplete capture, any foreign error
    insufficientSignalToNoise, // speech is not at least 10 dB above the quiet room
    insufficientSpeech, // fewer than 2000 ms of qualifying speech windows
    alreadyRunning, // a calibration is already running
};

// Why a microphone calibration did not produce a profile. A value (compared by case) and
// the error every calibration operation throws.
class MicrophoneCalibrationFailure
    : public CodedError<MicrophoneCalibrationFailure, MicrophoneCalibrationFailureCode> {
public:
    using CodedError::CodedError;
    // The case name prefixed with the component; never carries content.
    static const char* describe(Code code) noexcept;
};

// The case name, for messages and test output.
const char* debugName(MicrophoneCalibrationFailure::Code code);

} // namespace vantro
