/*
 * Plays a script over one WebSocket while recording what the client sends. advance() runs steps
 * until one has to pause, and is called again by the constructor, by receive() for a new message
 * or by the delay timer. m_nextStep marks the place in the script and m_consumed the place in the
 * received messages, so a wait can match a message that came before the wait was reached. Once the
 * connection is down the script stops where it is.
 */
#include "support/LoopbackWebSocketSession.h"

#include <QCoroSignal>
#include <QTimer>
#include <QWebSocket>

namespace vantro {

LoopbackWebSocketSession::LoopbackWebSocketSession(QWebSocket* socket, LoopbackHttpRequest upgradeRequest,
    int index, LoopbackWebSocketScript script, MessageHandler handler, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_upgradeRequest(std::move(upgradeRequest))
    , m_index(index)
    , m_steps(script.steps())
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    connect(m_socket, &QWebSocket::textMessageReceived, this,
        [this](const QString& text) { receive(LoopbackWebSocketMessage::makeText(text)); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray& data) { receive(LoopbackWebSocketMessage::makeBinary(data)); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_connected = false;
        m_closeCode = m_socket->closeCode();
        m_closeReason = m_socket->closeReason();
        Q_EMIT disconnected();
    });
    // Comes last, because steps may run at once and need the members and signal connections in
    // place.
    advance();
}

// Disconnecting first keeps abort() from emitting disconnected() out of a half-destroyed session,
// which would also make a service-mode server edit its session list while deleting from it.
LoopbackWebSocketSession::~LoopbackWebSocketSession()
{
    // Leaving without a word: a test that wants a close frame scripts one.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool LoopbackWebSocketSession::isConnected() const
{
    return m_connected && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool LoopbackWebSocketSession::scriptFinished() const
{
    // A delay is counted as soon as it starts, so a script holding just a delay has m_nextStep 1
    // of 1 while the time still runs; m_delaying covers that gap.
    return m_nextStep >= m_steps.size() && !m_delaying;
}

void LoopbackWebSocketSession::sendText(const QString& text)
{
    m_socket->sendTextMessage(text);
}

void LoopbackWebSocketSession::sendBinary(const QByteArray& data)
{
    m_socket->sendBinaryMessage(data);
}

void LoopbackWebSocketSession::close(QWebSocketProtocol::CloseCode code, const QString& reason)
{
    m_socket->close(code, reason);
}

void LoopbackWebSocketSession::drop()
{
    m_socket->abort();
}

QCoro::Task<std::optional<LoopbackWebSocketMessage>> LoopbackWebSocketSession::waitForMessage(
    qsizetype index, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_received.size() <= index) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !co_await qCoro(this, &LoopbackWebSocketSession::messageReceived, left))
            co_return std::nullopt;
    }
    co_return m_received.at(index);
}

// The order matters: the message is recorded before the signal, so waitForMessage() finds it on
// waking, and the handler runs before the script goes on. During a delay the message is only
// recorded, for a later wait to find.
void LoopbackWebSocketSession::receive(LoopbackWebSocketMessage message)
{
    if (m_keepsMessages)
        m_received.append(message);
    Q_EMIT messageReceived(message);
    if (m_handler)
        m_handler(*this, message);
    if (!m_delaying)
        advance();
}

void LoopbackWebSocketSession::advance()
{
    using Kind = LoopbackWebSocketScript::Step::Kind;
    while (m_nextStep < m_steps.size()) {
        if (!isConnected())
            return;
        const LoopbackWebSocketScript::Step& step = m_steps[m_nextStep];
        switch (step.kind) {
        case Kind::sendText:
            m_socket->sendTextMessage(step.text);
            break;
        case Kind::sendBinary:
            m_socket->sendBinaryMessage(step.data);
            break;
        case Kind::delay:
            ++m_nextStep;
            m_delaying = true;
            QTimer::singleShot(step.delay, Qt::PreciseTimer, this, [this] {
                m_delaying = false;
                advance();
            });
            return;
        case Kind::waitForMessage: {
            qsizetype found = -1;
            // With a text and then a binary message received, a wait for binary matches index 1
            // and sets m_consumed to 2; the text is passed over for later waits too.
            for (qsizetype i = m_consumed; i < m_received.size() && found < 0; ++i) {
                if (!step.matches || step.matches(m_received[i]))
                    found = i;
            }
            if (found < 0)
                return; // resumed by the next message
            m_consumed = found + 1;
            break;
        }
        case Kind::close:
            ++m_nextStep;
            m_socket->close(step.closeCode, step.text);
            return;
        case Kind::drop:
            // Counted before the socket ends, so a listener on disconnected() already sees this
            // step as done.
            ++m_nextStep;
            m_socket->abort();
            return;
        case Kind::run:
            step.action(*this);
            break;
        }
        ++m_nextStep;
    }
}

} // namespace vantro
