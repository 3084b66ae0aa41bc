#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class RealtimeConnectionErrorCode {
    handshakeFailed, // the connection never opened (network, TLS, upgrade refused, time-out)
    connectionLost, // the open connection ended (peer closed, network failure, message too large)
    closed, // this side closed the connection
    refused, // the connection did not take a whole message
};

// Why the realtime WebSocket connection cannot carry a message (the streaming client reports
// every such error as serviceUnavailable). It carries no detail of the peer's answer.
class RealtimeConnectionError : public CodedError<RealtimeConnectionError, RealtimeConnectionErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::handshakeFailed:
            return "handshakeFailed";
        case Code::connectionLost:
            return "connectionLost";
        case Code::closed:
            return "closed";
        case Code::refused:
            return "refused";
        }
        return "connectionLost";
    }
};

} // namespace vantro
