#pragma once

#include <chrono>

namespace vantro {

// How an open WebSocket proves its peer is still there: a ping every `pingInterval`, and
// when no pong has come within `pongDeadline` of the oldest unanswered ping, the connection
// counts as lost.
struct WebSocketKeepAlive {
    std::chrono::milliseconds pingInterval { std::chrono::seconds(15) };
    std::chrono::milliseconds pongDeadline { std::chrono::seconds(10) };
};

} // namespace vantro
