#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace vantro {

// The WebSocket connection of one cloud dictation. So far: building the authorised
// upgrade request for the realtime endpoint.
class HalvoraneWebSocketTransport {
public:
    // Path of the realtime endpoint; the base address's own path is never used.
    static constexpr const char* endpointPath = "/v2/realtime-dictations";
    // Request time-out.
    static constexpr int requestTimeoutSeconds = 305;

    // The request for the realtime endpoint: the base address's scheme (lower-cased; "wss"
    // only), host and port with the endpoint path, no cached data, a 305 s time-out and
    // "Authorization: Bearer <token>". Throws RealtimeDictationError (serviceUnavailable)
    // for a base address without scheme or host, with credentials or another scheme, and
    // for an empty token or one holding white space or a newline.
#if VANTRO_TESTING
    // Test builds may reach an unencrypted "ws" server on exactly 127.0.0.1.
    static QNetworkRequest makeRequest(
        const QUrl& baseURL, const QString& accessToken, bool allowsInsecureLoopbackForTesting);
#else
    static QNetworkRequest makeRequest(const QUrl& baseURL, const QString& accessToken);
#endif
};

} // namespace vantro
