#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackWebSocketMessage.h"
#include "support/LoopbackWebSocketScript.h"

#include <QCoroTask>
#include <QObject>
#include <QWebSocketProtocol>

#include <chrono>
#include <functional>
#include <optional>

class QWebSocket;

namespace vantro {

// One accepted WebSocket connection of a LoopbackWebSocketServer: the upgrade request as
// sent, every message received in order, and the script it plays. Tests may also drive it
// by hand. It stays inspectable after the connection ended.
class LoopbackWebSocketSession : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(LoopbackWebSocketSession&, const LoopbackWebSocketMessage&)>;

    // Takes ownership of `socket` and starts the script at once.
    LoopbackWebSocketSession(QWebSocket* socket, LoopbackHttpRequest upgradeRequest, int index,
        LoopbackWebSocketScript script, MessageHandler handler, QObject* parent = nullptr);
    ~LoopbackWebSocketSession() override;

    int index() const { return m_index; }
    const LoopbackHttpRequest& upgradeRequest() const { return m_upgradeRequest; }
    const QList<LoopbackWebSocketMessage>& received() const { return m_received; }
    // From now on a received message goes to the handler and messageReceived() only:
    // received(), waitForMessage() and the script's waits no longer see it. For a session
    // that lasts long and carries much (a service's), and plays no script.
    void keepNoMessages() { m_keepsMessages = false; }
    bool isConnected() const;
    // Whether the script ran to its end.
    bool scriptFinished() const;
    // The close code and reason QWebSocket reports once the connection has ended: the
    // client's when it closed first. (After a bare TCP drop QWebSocket still says 1000.)
    std::optional<QWebSocketProtocol::CloseCode> closeCode() const { return m_closeCode; }
    const QString& closeReason() const { return m_closeReason; }

    void sendText(const QString& text);
    void sendBinary(const QByteArray& data);
    void close(QWebSocketProtocol::CloseCode code, const QString& reason = {});
    // Ends the TCP connection at once, without a close frame.
    void drop();

    // Completes with received message number `index` (from 0) once it has arrived, or with
    // nothing after `timeout`. The session must outlive the wait.
    QCoro::Task<std::optional<LoopbackWebSocketMessage>> waitForMessage(
        qsizetype index, std::chrono::milliseconds timeout);

Q_SIGNALS:
    void messageReceived(const LoopbackWebSocketMessage& message);
    void disconnected();

private:
    void receive(LoopbackWebSocketMessage message);
    void advance();

    QWebSocket* m_socket;
    LoopbackHttpRequest m_upgradeRequest;
    int m_index;
    QList<LoopbackWebSocketScript::Step> m_steps;
    MessageHandler m_handler;
    QList<LoopbackWebSocketMessage> m_received;
    qsizetype m_nextStep = 0;
    qsizetype m_consumed = 0; // messages already matched by a wait
    bool m_delaying = false;
    bool m_connected = true;
    bool m_keepsMessages = true;
    std::optional<QWebSocketProtocol::CloseCode> m_closeCode;
    QString m_closeReason;
};

} // namespace vantro
