#pragma once

#include <exception>

namespace vantro {

// A server message that breaks the realtime protocol. It deliberately carries no detail:
// every reason a message is refused looks the same, and nothing of the message is kept.
class RealtimeProtocolError : public std::exception {
public:
    enum class Code { invalidMessage };

    RealtimeProtocolError() = default;

    Code code() const { return Code::invalidMessage; }
    const char* what() const noexcept override { return "invalidMessage"; }

    friend bool operator==(const RealtimeProtocolError&, const RealtimeProtocolError&) { return true; }
};

} // namespace vantro
