/*
 * Drives one socket through a phase that starts at connecting and finishes at ended, with open in
 * between when the handshake succeeds. Socket signals and three timers feed that phase, and
 * whatever stops the connection goes through end(), where the first reason wins and later ones are
 * ignored. Received messages go into a bounded channel, while senders and waiters check the phase
 * and throw the stored reason. close() adds self-deletion once the socket has let go.
 */
#include "Streaming/RealtimeWebSocketConnection.h"

#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"

#include <QSslSocket>
#include <QWebSocket>

namespace vantro {

// The signal handlers are connected before open() is called at the bottom, so nothing the socket
// reports while opening is missed.
RealtimeWebSocketConnection::RealtimeWebSocketConnection(const QNetworkRequest& request,
    QSslConfiguration tls, qint64 maximumIncomingMessageBytes, std::chrono::milliseconds handshakeTimeout,
    WebSocketKeepAlive keepAlive)
    : m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    , m_incoming(std::make_shared<AsyncChannel<Incoming>>(incomingCapacity))
{
    // Certificates are always checked; the configuration only chooses the trusted CAs.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);
    // The frame cap refuses an oversized frame from its header, before its payload arrives;
    // the message cap adds up the frames of a fragmented message.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maximumIncomingMessageBytes));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maximumIncomingMessageBytes));

    // A connection that completes after the phase has already ended, for example through close(),
    // must not revive it.
    QObject::connect(m_socket, &QWebSocket::connected, this, [this] {
        if (m_phase != Phase::connecting)
            return;
        m_handshakeTimer.stop();
        m_phase = Phase::open;
        m_pingTimer.start();
        Q_EMIT phaseChanged();
    });
    // After an earlier ending, end() returns at once and keeps the first reason, so the code
    // picked here counts only if the socket's own report comes first. After close(), this signal
    // is also what schedules the deletion.
    QObject::connect(m_socket, &QWebSocket::disconnected, this, [this] {
        end(RealtimeConnectionError(m_phase == Phase::connecting
                ? RealtimeConnectionError::Code::handshakeFailed
                : RealtimeConnectionError::Code::connectionLost));
        if (m_closeRequested)
            deleteLater();
    });
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) {
            end(RealtimeConnectionError(m_phase == Phase::connecting
                    ? RealtimeConnectionError::Code::handshakeFailed
                    : RealtimeConnectionError::Code::connectionLost));
        });
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& message) {
        if (m_phase == Phase::ended)
            return;
        // With 256 messages unread, the next one is not accepted and ends the connection rather
        // than being silently dropped, which would leave a gap in the order.
        if (m_incoming->offer(Incoming { false, message }) != AsyncChannel<Incoming>::OfferResult::accepted) {
            end(RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost));
            m_socket->abort();
        }
    });
    QObject::connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
        if (m_phase == Phase::ended)
            return;
        // A binary message takes a slot like a text one, so the reader learns that it arrived and
        // where it stood in the order.
        if (m_incoming->offer(Incoming { true, {} }) != AsyncChannel<Incoming>::OfferResult::accepted) {
            end(RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost));
            m_socket->abort();
        }
    });

    // With the defaults, a peer that falls silent after opening is pinged at 15 s and given up at
    // 25 s.
    m_pingTimer.setInterval(keepAlive.pingInterval);
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, &RealtimeWebSocketConnection::ping);
    m_pongDeadlineTimer.setSingleShot(true);
    m_pongDeadlineTimer.setInterval(keepAlive.pongDeadline);
    QObject::connect(&m_pongDeadlineTimer, &QTimer::timeout, this, [this] {
        end(RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost));
        m_socket->abort();
    });
    // The pong's payload is not compared with a ping; whichever pong arrives stops the running
    // deadline.
    QObject::connect(m_socket, &QWebSocket::pong, this, [this] { m_pongDeadlineTimer.stop(); });

    m_handshakeTimer.setSingleShot(true);
    m_handshakeTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_phase != Phase::connecting)
            return;
        end(RealtimeConnectionError(RealtimeConnectionError::Code::handshakeFailed));
        m_socket->abort();
    });
    // Started before open(), so an ending reported from inside open() finds the timer running and
    // can stop it.
    m_handshakeTimer.start(handshakeTimeout);
    m_socket->open(request);
}

RealtimeWebSocketConnection::~RealtimeWebSocketConnection()
{
    // Releases a reader that still shares the channel. If the connection had already ended, its
    // earlier reason stays.
    end(RealtimeConnectionError(RealtimeConnectionError::Code::closed));
    // The socket is a child: it goes with this object, without further signals to us.
    m_socket->disconnect(this);
}

// Static and given a QPointer because the object may vanish during the wait: the pointer is tested
// again after each resumption before a member is read.
QCoro::Task<> RealtimeWebSocketConnection::waitUntilOpen(QPointer<RealtimeWebSocketConnection> connection)
{
    while (connection && connection->m_phase == Phase::connecting) {
        try {
            auto changed = awaitSignal(
                connection.data(), &RealtimeWebSocketConnection::phaseChanged, std::stop_token());
            co_await std::move(changed);
        } catch (const CancellationError&) {
            break; // the connection is gone
        }
    }
    if (!connection)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    if (connection->m_phase != Phase::open)
        connection->throwEnded();
}

void RealtimeWebSocketConnection::sendText(const QString& text)
{
    if (m_phase != Phase::open)
        throwEnded();
    // sendTextMessage() returns bytes, not characters: "é" is one QChar but two UTF-8 bytes, so
    // comparing with text.size() would refuse a good send.
    const qint64 expected = text.toUtf8().size();
    if (m_socket->sendTextMessage(text) != expected)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::refused);
}

void RealtimeWebSocketConnection::sendBinary(const QByteArray& data)
{
    if (m_phase != Phase::open)
        throwEnded();
    if (m_socket->sendBinaryMessage(data) != data.size())
        throw RealtimeConnectionError(RealtimeConnectionError::Code::refused);
}

void RealtimeWebSocketConnection::close()
{
    if (m_closeRequested)
        return;
    // Set before the socket is touched, because abort() may emit disconnected at once and that
    // handler checks this flag.
    m_closeRequested = true;
    // Saved first, since end() overwrites the phase and the choice between a closing handshake and
    // an abort depends on the old one.
    const Phase phase = m_phase;
    // The ending is decided before the socket reports anything of its own.
    end(RealtimeConnectionError(RealtimeConnectionError::Code::closed));
    if (phase == Phase::open && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
    else
        m_socket->abort();
    deleteWhenGone();
}

void RealtimeWebSocketConnection::ping()
{
    // A deadline longer than the interval still counts from the first unanswered ping: with pings
    // at 4, 8 and 12 s and a 10 s deadline, the connection ends at 14 s.
    if (m_phase != Phase::open)
        return;
    // One deadline runs from the oldest unanswered ping: a later ping does not move it.
    if (!m_pongDeadlineTimer.isActive())
        m_pongDeadlineTimer.start();
    m_socket->ping();
}

void RealtimeWebSocketConnection::deleteWhenGone()
{
    // An unconnected socket may have no disconnected signal left to give, so the deletion is
    // scheduled here.
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    // The disconnected handler deletes it; a peer that never finishes the closing handshake
    // is cut off.
    QTimer::singleShot(closingBound, this, [this] {
        // The timer is bound to this object, so it does not fire if the disconnected handler has
        // deleted it first. A second deleteLater() is harmless.
        m_socket->abort();
        deleteLater();
    });
}

void RealtimeWebSocketConnection::end(RealtimeConnectionError error)
{
    if (m_phase == Phase::ended)
        return;
    // Phase and reason are stored before the channel finishes and the signal goes out, so code
    // woken by either finds the final state.
    m_phase = Phase::ended;
    m_endingError = error;
    m_handshakeTimer.stop();
    m_pingTimer.stop();
    m_pongDeadlineTimer.stop();
    m_incoming->finish(std::make_exception_ptr(error));
    Q_EMIT phaseChanged();
}

void RealtimeWebSocketConnection::throwEnded() const
{
    // While still connecting no reason is stored, so a send attempted then throws closed.
    throw m_endingError.value_or(RealtimeConnectionError(RealtimeConnectionError::Code::closed));
}

} // namespace vantro
