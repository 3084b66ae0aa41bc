#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"

#include <QObject>

#include <functional>

class QTcpSocket;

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

Q_SIGNALS:
    void closed();

private:
    void readAvailable();
    void respondToBufferedRequests();
    void playNextStep();

    QTcpSocket* m_socket;
    int m_index;
    Responder m_responder;
    QByteArray m_buffer;
    QList<LoopbackHttpResponse::Step> m_playing;
    bool m_responding = false;
    bool m_closing = false;
};

} // namespace vantro
