#pragma once

#include <exception>

namespace vantro {

// Why the realtime WebSocket connection cannot carry a message (the streaming client reports
// every such error as serviceUnavailable). It carries no detail of the peer's answer.
class RealtimeConnectionError : public std::exception {
public:
    enum class Reason {
        handshakeFailed, // the connection never opened (network, TLS, upgrade refused, time-out)
        connectionLost, // the open connection ended (peer closed, network failure, message too large)
        closed, // this side closed the connection
        refused, // the connection did not take a whole message
    };

    explicit RealtimeConnectionError(Reason reason)
        : m_reason(reason)
    {
    }

    Reason reason() const { return m_reason; }
    const char* what() const noexcept override;

    friend bool operator==(const RealtimeConnectionError& a, const RealtimeConnectionError& b)
    {
        return a.m_reason == b.m_reason;
    }

private:
    Reason m_reason;
};

} // namespace vantro
