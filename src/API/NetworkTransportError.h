#pragma once

#include "Support/CodedError.h"

#include <QNetworkReply>

namespace vantro {

enum class NetworkTransportErrorCode {
    timedOut, // nothing arrived for the inactivity time-out, or the call outlasted its total time-out
    bodyTooLarge, // the body passed the size cap while it arrived
    tlsFailed, // the handshake failed or the certificate was refused
    connectionFailed, // refused, unreachable, closed or cut
    invalidResponse, // no HTTP status could be read
    refusedAddress, // the address is not one the security policy permits; nothing was sent
};

// Why NetworkAPITransport got no response. `networkError` is Qt's code for the failure where
// there is one (QNetworkReply::NoError for the transport's own refusals).
class NetworkTransportError
    : public CodedError<NetworkTransportError, NetworkTransportErrorCode, QNetworkReply::NetworkError> {
public:
    NetworkTransportError(Code code, QNetworkReply::NetworkError networkError) noexcept
        : CodedError(code, networkError)
    {
    }

    QNetworkReply::NetworkError networkError() const noexcept { return detail(); }

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::timedOut:
            return "the request timed out";
        case Code::bodyTooLarge:
            return "the response body is larger than allowed";
        case Code::tlsFailed:
            return "the TLS connection failed";
        case Code::connectionFailed:
            return "the connection failed";
        case Code::invalidResponse:
            return "no valid HTTP response";
        case Code::refusedAddress:
            return "the address is not an allowed https address";
        }
        return "transport failure";
    }
};

} // namespace vantro
