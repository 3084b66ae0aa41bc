#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class RealtimeProtocolErrorCode { invalidMessage };

// A server message that breaks the realtime protocol. It deliberately carries no detail:
// every reason a message is refused looks the same, and nothing of the message is kept.
class RealtimeProtocolError : public CodedError<RealtimeProtocolError, RealtimeProtocolErrorCode> {
public:
    RealtimeProtocolError() noexcept
        : CodedError(Code::invalidMessage)
    {
    }

    static const char* describe(Code) noexcept { return "invalidMessage"; }
};

} // namespace vantro
