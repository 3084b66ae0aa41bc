/*
 * Gives each failure a fixed name equal to its enumerator, independent of the interface language.
 * The strings are literals, so the pointer stays valid for the whole run.
 */
#include "Domain/DictationFailure.h"

namespace vantro {

const char* debugName(DictationFailure failure)
{
    switch (failure) {
    case DictationFailure::targetUnavailable:
        return "targetUnavailable";
    case DictationFailure::captureUnavailable:
        return "captureUnavailable";
    case DictationFailure::microphoneCalibrationRequired:
        return "microphoneCalibrationRequired";
    case DictationFailure::inputDeviceChanged:
        return "inputDeviceChanged";
    case DictationFailure::nearSpeechNotDetected:
        return "nearSpeechNotDetected";
    case DictationFailure::serviceUnavailable:
        return "serviceUnavailable";
    case DictationFailure::tooManyRequests:
        return "tooManyRequests";
    case DictationFailure::billingQuotaExhausted:
        return "billingQuotaExhausted";
    case DictationFailure::protocolViolation:
        return "protocolViolation";
    case DictationFailure::audioLimitExceeded:
        return "audioLimitExceeded";
    case DictationFailure::finalTimeout:
        return "finalTimeout";
    }
    // A value cast from an unknown number ends here and gets a printable placeholder instead of a
    // null pointer. A new failure needs its own case above, or it would be named "?" too.
    return "?";
}

} // namespace vantro
