#pragma once

#include <chrono>

namespace vantro {

// What a loopback server keeps and waits for when it runs as a service for as long as a person
// uses it, rather than for one test that reads its history afterwards: it then holds no
// history of requests or messages, forgets a connection once it ended, and closes one that
// does not get on with its handshake or its request. Without this, idle connections hold a
// file each until the process runs out of them, and the history grows with every connection.
struct LoopbackServiceLimits {
    // From the accepted connection to the end of the TLS handshake, and again from there to
    // the end of the first request's head (an HTTP request, a WebSocket upgrade).
    std::chrono::milliseconds handshakeTimeout { std::chrono::seconds(10) };
    // How long an HTTP connection may wait for its next request once a response is out.
    std::chrono::milliseconds idleTimeout { std::chrono::seconds(60) };
};

} // namespace vantro
