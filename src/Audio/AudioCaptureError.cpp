/*
 * Turns the stored code into a fixed text. The results are string literals, so nothing is
 * allocated and the pointer outlives the error object.
 */
#include "Audio/AudioCaptureError.h"

namespace vantro {

const char* AudioCaptureError::what() const noexcept
{
    switch (m_code) {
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
    // Reached only by a value outside the enumerators; having no default label lets compilers warn
    // about a forgotten case.
    return "audio capture error";
}

} // namespace vantro
