/*
 * Maps each calibration failure code to fixed text, as a bare case name or behind a component
 * prefix. The two switches are separate, so a new code needs a case in both.
 */
#include "Audio/MicrophoneCalibrationFailure.h"

namespace vantro {

const char* debugName(MicrophoneCalibrationFailure::Code code)
{
    using Code = MicrophoneCalibrationFailure::Code;
    switch (code) {
    case Code::inputDeviceUnavailable:
        return "inputDeviceUnavailable";
    case Code::inputDeviceChanged:
        return "inputDeviceChanged";
    case Code::invalidPCM:
        return "invalidPCM";
    case Code::insufficientSignalToNoise:
        return "insufficientSignalToNoise";
    case Code::insufficientSpeech:
        return "insufficientSpeech";
    case Code::alreadyRunning:
        return "alreadyRunning";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

// Returns string literals, so nothing is allocated that could throw, and the pointer stays valid
// for the whole program.
const char* MicrophoneCalibrationFailure::describe(Code code) noexcept
{
    switch (code) {
    case Code::inputDeviceUnavailable:
        return "microphone calibration: inputDeviceUnavailable";
    case Code::inputDeviceChanged:
        return "microphone calibration: inputDeviceChanged";
    case Code::invalidPCM:
        return "microphone calibration: invalidPCM";
    case Code::insufficientSignalToNoise:
        return "microphone calibration: insufficientSignalToNoise";
    case Code::insufficientSpeech:
        return "microphone calibration: insufficientSpeech";
    case Code::alreadyRunning:
        return "microphone calibration: alreadyRunning";
    }
    return "microphone calibration error";
}

} // namespace vantro
