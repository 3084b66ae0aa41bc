/*
 * Serves HTTP requests on one socket by playing back scripted response steps. Incoming bytes
 * gather in a buffer; each complete request goes to the responder, and its steps are played before
 * the next request is parsed. A wait step returns to the event loop and a timer picks up the rest.
 * Once m_closing is set, no further request is answered, and closed() is emitted at most once.
 */
#include "support/LoopbackHttpConnection.h"

#include <QTcpSocket>
#include <QTimer>

namespace vantro {

LoopbackHttpConnection::LoopbackHttpConnection(
    QTcpSocket* socket, int index, Responder responder, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_index(index)
    , m_responder(std::move(responder))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &LoopbackHttpConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &LoopbackHttpConnection::ended);
    // Bytes that arrived before the connect above won't signal readyRead again. The delay lets the
    // creator finish its own setup first.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &LoopbackHttpConnection::readAvailable);
}

bool LoopbackHttpConnection::isOpen() const
{
    return !m_closing && m_socket->state() == QAbstractSocket::ConnectedState;
}

void LoopbackHttpConnection::drop()
{
    // Set before abort(), which emits disconnected and so runs ended() within this call.
    m_closing = true;
    m_playing.clear();
    m_socket->abort();
}

void LoopbackHttpConnection::ended()
{
    m_closing = true;
    m_playing.clear();
    if (m_idle)
        m_idle->stop();
    if (m_ended)
        return;
    // Set before the signal, so a handler that leads back here doesn't emit it twice.
    m_ended = true;
    Q_EMIT closed();
}

void LoopbackHttpConnection::closeWhenIdle(
    std::chrono::milliseconds firstRequest, std::chrono::milliseconds betweenRequests)
{
    m_betweenRequests = betweenRequests;
    if (!m_idle) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        connect(m_idle, &QTimer::timeout, this, &LoopbackHttpConnection::idleTimeout);
    }
    // Only a complete request restarts this timer, so a client that sends part of one is still
    // dropped after firstRequest.
    m_idle->start(firstRequest);
}

void LoopbackHttpConnection::idleTimeout()
{
    // A long response (a release archive) may take longer than any idle bound to go out.
    if (m_responding || m_socket->bytesToWrite() > 0) {
        m_idle->start(m_betweenRequests);
        return;
    }
    drop();
    // Usually drop() has already led here through disconnected; this call covers a socket that was
    // no longer connected.
    ended();
}

void LoopbackHttpConnection::readAvailable()
{
    m_buffer += m_socket->readAll();
    respondToBufferedRequests();
}

void LoopbackHttpConnection::respondToBufferedRequests()
{
    while (!m_responding && !m_closing) {
        LoopbackHttpRequest request;
        const auto status = LoopbackHttpRequest::parse(m_buffer, request);
        if (status == LoopbackHttpRequest::ParseStatus::incomplete)
            return;
        if (status == LoopbackHttpRequest::ParseStatus::malformed) {
            m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Ends the connection for good: bytes that arrive while the 400 goes out are not
            // parsed.
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        request.connection = m_index;
        if (m_idle)
            m_idle->start(m_betweenRequests);
        const bool clientCloses = request.header("Connection").trimmed().toLower() == "close";
        m_playing = m_responder(request).steps();
        // The close goes last, so the whole response is written first. If the responder's own
        // steps already close, this one is never reached.
        if (clientCloses)
            m_playing.append({ LoopbackHttpResponse::Step::Kind::close, {}, {} });
        // Must be set before playing: a response without waits finishes inside the call, which
        // clears the flag and lets this loop take the next request.
        m_responding = true;
        playNextStep();
    }
}

void LoopbackHttpConnection::playNextStep()
{
    while (!m_playing.isEmpty()) {
        // Checked before each step because the client may have gone during a wait.
        if (m_closing || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_playing.clear();
            return;
        }
        const LoopbackHttpResponse::Step step = m_playing.takeFirst();
        switch (step.kind) {
        case LoopbackHttpResponse::Step::Kind::write:
            m_socket->write(step.data);
            break;
        case LoopbackHttpResponse::Step::Kind::wait:
            // Push out what is written so far, so the client sees it before the pause.
            m_socket->flush();
            // For the steps write, wait 200 ms, write, the first call sends one part and returns
            // here; the timer's call sends the second and falls out of the loop.
            QTimer::singleShot(step.delay, Qt::PreciseTimer, this, &LoopbackHttpConnection::playNextStep);
            return;
        case LoopbackHttpResponse::Step::Kind::close:
            m_playing.clear();
            m_closing = true;
            // Graceful: the bytes written so far go out, then the connection ends.
            m_socket->disconnectFromHost();
            return;
        }
    }
    // Reached only when the steps run out without a close, so the connection stays open for
    // another request.
    m_responding = false;
    if (m_idle)
        m_idle->start(m_betweenRequests);
    // A pipelined request may already be waiting.
    QTimer::singleShot(0, this, &LoopbackHttpConnection::respondToBufferedRequests);
}

} // namespace vantro
