#pragma once

#include <QNetworkReply>

#include <exception>

namespace vantro {

// Why NetworkAPITransport got no response. `networkError` is Qt's code for the failure where
// there is one (QNetworkReply::NoError for the transport's own refusals).
class NetworkTransportError : public std::exception {
public:
    enum class Kind {
        timedOut, // nothing arrived for the inactivity time-out, or the call outlasted its total time-out
        bodyTooLarge, // the body passed the size cap while it arrived
        tlsFailed, // the handshake failed or the certificate was refused
        connectionFailed, // refused, unreachable, closed or cut
        invalidResponse, // no HTTP status could be read
        refusedAddress, // the address is not one the security policy permits; nothing was sent
    };

    NetworkTransportError(Kind kind, QNetworkReply::NetworkError networkError);

    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }

    const char* what() const noexcept override;

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_networkError;
};

} // namespace vantro
