/*
 * Keeps the kind of a transport failure with Qt's error code and gives each kind a fixed text.
 */
#include "API/NetworkTransportError.h"

namespace vantro {

NetworkTransportError::NetworkTransportError(Kind kind, QNetworkReply::NetworkError networkError)
    : m_kind(kind)
    , m_networkError(networkError)
{
}

const char* NetworkTransportError::what() const noexcept
{
    // String literals need no allocation and outlive the exception. Without a default label,
    // compilers can warn about a kind left out.
    switch (m_kind) {
    case Kind::timedOut:
        return "the request timed out";
    case Kind::bodyTooLarge:
        return "the response body is larger than allowed";
    case Kind::tlsFailed:
        return "the TLS connection failed";
    case Kind::connectionFailed:
        return "the connection failed";
    case Kind::invalidResponse:
        return "no valid HTTP response";
    case Kind::refusedAddress:
        return "the address is not an allowed https address";
    }
    return "transport failure";
}

} // namespace vantro
