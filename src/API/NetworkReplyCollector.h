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
// declared length above it is refused before any byte is read); nothing arriving for the
// inactivity time-out aborts the reply. Destroying the collector before it settles aborts the
// reply. It owns the reply and deletes it.
class NetworkReplyCollector : public QObject {
    Q_OBJECT
public:
    NetworkReplyCollector(
        QNetworkReply* reply, std::chrono::milliseconds inactivityTimeout, qint64 maximumBodySize);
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
    void fail(NetworkTransportError::Kind kind);
    void settle();
    static bool isHttpStatusError(QNetworkReply::NetworkError error);

    QPointer<QNetworkReply> m_reply;
    QTimer m_inactivity;
    qint64 m_maximumBodySize;
    QByteArray m_body;
    std::optional<NetworkTransportError> m_failure;
    std::optional<HttpResponse> m_response;
    bool m_settled = false;
};

} // namespace vantro
