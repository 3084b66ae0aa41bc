/*
 * Translates the failure codes a server sends into the errors the dictation engine sees, and gives
 * each such error its fixed text. Both functions are plain switches without a default branch, so a
 * compiler that checks enum switches can point out a case that was added and not handled here.
 */
#include "Streaming/RealtimeDictationError.h"

namespace vantro {

RealtimeDictationError RealtimeDictationError::fromServerFailure(RealtimeFailureCode serverFailure)
{
    switch (serverFailure) {
    case RealtimeFailureCode::authRequired:
        return RealtimeDictationError(Code::authRequired);
    case RealtimeFailureCode::sessionReplaced:
        return RealtimeDictationError(Code::sessionReplaced);
    case RealtimeFailureCode::sessionExpired:
        return RealtimeDictationError(Code::sessionExpired);
    case RealtimeFailureCode::accountDisabled:
        return RealtimeDictationError(Code::accountDisabled);
    case RealtimeFailureCode::tooManyRequests:
        return RealtimeDictationError(Code::tooManyRequests);
    case RealtimeFailureCode::billingQuotaExhausted:
        return RealtimeDictationError(Code::billingQuotaExhausted);
    // The server's protocolError shares protocolViolation with the faults the transport finds
    // itself, such as a binary message, so the engine cannot tell the two apart.
    case RealtimeFailureCode::protocolError:
        return RealtimeDictationError(Code::protocolViolation);
    case RealtimeFailureCode::audioLimitExceeded:
        return RealtimeDictationError(Code::audioLimitExceeded);
    // The name changes here too: upstreamUnavailable becomes serviceUnavailable, the same code an
    // unusable base address or token gives.
    case RealtimeFailureCode::upstreamUnavailable:
        return RealtimeDictationError(Code::serviceUnavailable);
    case RealtimeFailureCode::finalTimeout:
        return RealtimeDictationError(Code::finalTimeout);
    }
    // Reached for a value outside the enumerators, which keeps the mapping total.
    return RealtimeDictationError(Code::serviceUnavailable);
}

const char* RealtimeDictationError::describe(Code code) noexcept
{
    switch (code) {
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
    // A value outside the enumerators gets the class name, so the result is never null.
    return "RealtimeDictationError";
}

} // namespace vantro
