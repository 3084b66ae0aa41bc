#pragma once

#include "API/HttpResponse.h"
#include "API/NetworkTransportError.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

namespace vantro {

// Watches one reply until it has a whole response or has failed, and emits settled() once.
// The body is collected while it arrives and refused as soon as it would pass the cap (a
// declared length above it is refused before any byte is read). The reply's read buffer is
// bounded, so Qt stops taking bytes from the socket while the main thread has not read
// them: memory stays near the cap whatever the peer sends and however long the main thread
// is busy. Nothing arriving for the inactivity time-out, or no whole response within the
// total time-out, aborts the reply. Destroying the collector before it settles aborts the
// reply. It owns the reply and deletes it.
class NetworkReplyCollector : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds inactivityTimeout;
        std::chrono::milliseconds totalTimeout;
        qint64 maximumBodySize;
    };

    // Most bytes of the body Qt holds for us before it stops reading the socket.
    static constexpr qint64 readBufferBytes = 64 * 1024;

    // Call it before the event loop runs again, so the bound holds from the first byte.
    NetworkReplyCollector(QNetworkReply* reply, Limits limits);
    ~NetworkReplyCollector() override;

    bool isSettled() const { return m_settled; }
    // The response once settled; throws NetworkTransportError when there is none.
    HttpResponse takeResponse();

Q_SIGNALS:
    void settled();

private:
    void restartInactivityTimer();
    void readMetaData();
    void readBody();
    void finish();
    void fail(NetworkTransportError::Code code);
    void settle();
    static bool isHttpStatusError(QNetworkReply::NetworkError error);

    QPointer<QNetworkReply> m_reply;
    QTimer m_inactivityTimer;
    QTimer m_totalTimer;
    qint64 m_maximumBodySize;
    QByteArray m_body;
    std::optional<NetworkTransportError> m_failure;
    std::optional<HttpResponse> m_response;
    bool m_settled = false;
};

} // namespace vantro
