#pragma once

#include "Domain/DictationStreamingServing.h"
#include "Support/FakeCallLog.h"
#include "support/Gate.h"

#include <QByteArray>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vantro::test {

// A DictationStreamingServing whose operations can be held at gates or made to fail. It
// keeps a copy of every frame it was sent, and, like the cloud client, refuses audio past
// the session budget with audioLimitExceeded. Calls are logged as "client.start",
// "client.send", "client.finish" and "client.cancel".
class FakeDictationStreamingClient final : public DictationStreamingServing {
public:
    static constexpr qsizetype audioBudgetBytes = 9'600'000;

    struct Options {
        Gate* startGate = nullptr;
        Gate* sendGate = nullptr;
        Gate* finishGate = nullptr;
        Gate* cancelGate = nullptr;
        std::exception_ptr startError;
        std::exception_ptr sendError; // thrown by the send of frame number `failingSend`
        int failingSend = 0;
        std::exception_ptr finishError;
        DictationStreamingResult result { QStringLiteral("final text"), std::nullopt, std::nullopt };
    };

    FakeDictationStreamingClient(std::shared_ptr<FakeCallLog> log, Options options);

    QCoro::Task<> start(QString accessToken, RealtimeSessionMode mode, DictationPartialHandler onPartial,
        DictationOrganizingHandler onOrganizing) override;
    QCoro::Task<> send(QByteArray audio) override;
    QCoro::Task<DictationStreamingResult> finishResult() override;
    QCoro::Task<> cancel() override;

    // Calls the engine's callbacks as the service would.
    QCoro::Task<> reportPartial(QString text);
    QCoro::Task<> reportOrganizing();

    const std::optional<QString>& startedToken() const { return m_startedToken; }
    const std::optional<RealtimeSessionMode>& startedMode() const { return m_startedMode; }
    const std::vector<QByteArray>& sentFrames() const { return m_sent; }
    qsizetype sentBytes() const { return m_sentBytes; }
    bool finishCalled() const { return m_finishCalled; }
    // Stops using the gates of the options: a test calls it before the gates go, since an
    // engine that is destroyed afterwards still cancels its client.
    void detachGates();

private:
    std::shared_ptr<FakeCallLog> m_log;
    Options m_options;
    DictationPartialHandler m_onPartial;
    DictationOrganizingHandler m_onOrganizing;
    std::optional<QString> m_startedToken;
    std::optional<RealtimeSessionMode> m_startedMode;
    std::vector<QByteArray> m_sent;
    qsizetype m_sentBytes = 0;
    bool m_finishCalled = false;
};

} // namespace vantro::test
