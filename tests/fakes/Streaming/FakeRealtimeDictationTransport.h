#pragma once

#include "Streaming/RealtimeDictationTransport.h"
#include "Support/AsyncChannel.h"
#include "support/Gate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vantro::test {

// A scripted realtime server behind the transport interface. The test queues what the
// server sends (messages or receive errors); receive() hands them out in order and waits
// when none is queued. close() ends an open connection: a waiting or later receive() throws
// RealtimeConnectionError::closed once the queue is empty; before connect() it does
// nothing, as on the real transport. Each operation can be held at a
// gate (open by default) to place another call at that suspension point. Main thread only.
class FakeRealtimeDictationTransport final : public RealtimeDictationTransport {
public:
    FakeRealtimeDictationTransport();

    QCoro::Task<> connect(QString accessToken) override;
    QCoro::Task<> send(RealtimeClientControl control) override;
    QCoro::Task<> send(QByteArray audio) override;
    QCoro::Task<RealtimeServerControl> receive() override;
    QCoro::Task<> close() override;

    // What the server sends next.
    void serverSends(RealtimeServerControl message);
    // The next receive() throws this (a lost connection, a refused message ...).
    void serverFailsReceive(std::exception_ptr error);

    // Every call in order: "connect", "send start verbatim", "send start smart+prompt",
    // "send finish", "send cancel", "send audio <bytes>", "receive", "close".
    std::vector<std::string> calls;
    QList<QString> connectTokens;
    QList<RealtimeClientControl> sentControls;
    QList<QByteArray> sentAudio;
    // Connected and not closed since.
    bool isOpen() const { return m_open; }
    int closeCount = 0;

    // Thrown by the next call of that kind after its gate (once each).
    std::exception_ptr connectError;
    std::exception_ptr sendControlError;
    std::exception_ptr sendAudioError;

    Gate connectGate;
    Gate sendControlGate;
    Gate sendAudioGate;

private:
    using Item = std::variant<RealtimeServerControl, std::exception_ptr>;

    bool m_open = false;
    std::shared_ptr<AsyncChannel<Item>> m_incoming;
};

} // namespace vantro::test
