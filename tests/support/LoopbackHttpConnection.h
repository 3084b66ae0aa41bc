#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"

#include <QObject>

#include <chrono>

#include <functional>

class QTcpSocket;
class QTimer;

namespace vantro {

// One accepted connection of a LoopbackHttpServer: reads requests one after another
// (keep-alive and pipelining included) and plays the response the responder picks for
// each, step by step, before reading the next.
class LoopbackHttpConnection : public QObject {
    Q_OBJECT
public:
    using Responder = std::function<LoopbackHttpResponse(const LoopbackHttpRequest&)>;

    // Takes ownership of `socket`.
    LoopbackHttpConnection(QTcpSocket* socket, int index, Responder responder, QObject* parent = nullptr);

    int index() const { return m_index; }
    bool isOpen() const;
    // Drops the connection now.
    void drop();
    // Closes the connection when its first request's head is not in within `firstRequest`, or
    // the next one within `betweenRequests` of the previous response (never while a response
    // is still going out). Unbounded unless set.
    void closeWhenIdle(std::chrono::milliseconds firstRequest, std::chrono::milliseconds betweenRequests);

Q_SIGNALS:
    // Once, when the connection has ended (the client closed, or it was dropped or timed out).
    void closed();

private:
    void readAvailable();
    void respondToBufferedRequests();
    void playNextStep();
    void ended();
    void idleTimeout();

    QTcpSocket* m_socket;
    int m_index;
    Responder m_responder;
    QByteArray m_buffer;
    QList<LoopbackHttpResponse::Step> m_playing;
    bool m_responding = false;
    bool m_closing = false;
    bool m_ended = false;
    QTimer* m_idle = nullptr;
    std::chrono::milliseconds m_betweenRequests { 0 };
};

} // namespace vantro
