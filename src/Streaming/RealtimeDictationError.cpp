#include "Streaming/RealtimeDictationError.h"

namespace vantro {

const char* RealtimeDictationError::what() const noexcept
{
    switch (m_code) {
    case Code::invalidState:
        return "invalidState";
    case Code::invalidAudioFrame:
        return "invalidAudioFrame";
    case Code::audioLimitExceeded:
        return "audioLimitExceeded";
    case Code::authRequired:
        return "authRequired";
    case Code::sessionReplaced:
        return "sessionReplaced";
    case Code::sessionExpired:
        return "sessionExpired";
    case Code::accountDisabled:
        return "accountDisabled";
    case Code::tooManyRequests:
        return "tooManyRequests";
    case Code::billingQuotaExhausted:
        return "billingQuotaExhausted";
    case Code::protocolViolation:
        return "protocolViolation";
    case Code::serviceUnavailable:
        return "serviceUnavailable";
    case Code::finalTimeout:
        return "finalTimeout";
    case Code::cancelled:
        return "cancelled";
    }
    return "RealtimeDictationError";
}

} // namespace vantro
