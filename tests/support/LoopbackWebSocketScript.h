#pragma once

#include "support/LoopbackWebSocketMessage.h"

#include <QList>
#include <QWebSocketProtocol>

#include <chrono>
#include <functional>

namespace vantro {

class LoopbackWebSocketSession;

// What a loopback WebSocket server does on one connection once the upgrade succeeded,
// step by step:
//
//   LoopbackWebSocketScript()
//       .sendText(R"({"type":"ready"})")
//       .waitForMessage([](const auto& m) { return !m.isText(); })  // the first audio frame
//       .delay(50ms)
//       .sendBinary("\x01\x02")
//       .close(QWebSocketProtocol::CloseCodeNormal, "done");
class LoopbackWebSocketScript {
public:
    using Matcher = std::function<bool(const LoopbackWebSocketMessage&)>;
    using Action = std::function<void(LoopbackWebSocketSession&)>;

    LoopbackWebSocketScript& sendText(QString text);
    LoopbackWebSocketScript& sendBinary(QByteArray data);
    LoopbackWebSocketScript& delay(std::chrono::milliseconds delay);
    // Waits for the next received message (one not consumed by an earlier wait) that
    // matches; any message when no matcher is given. Messages passed over stay recorded.
    LoopbackWebSocketScript& waitForMessage(Matcher matches = {});
    // Sends a close frame with this code and reason (the closing handshake follows).
    LoopbackWebSocketScript& close(QWebSocketProtocol::CloseCode code, QString reason = {});
    // Ends the TCP connection at once, without a close frame.
    LoopbackWebSocketScript& drop();
    // Runs any code, for what the steps above do not cover.
    LoopbackWebSocketScript& run(Action action);

    struct Step {
        enum class Kind { sendText, sendBinary, delay, waitForMessage, close, drop, run };
        Kind kind = Kind::sendText;
        QString text;
        QByteArray data;
        std::chrono::milliseconds delay {};
        Matcher matches;
        QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
        Action action;
    };
    const QList<Step>& steps() const { return m_steps; }

private:
    QList<Step> m_steps;
};

} // namespace vantro
