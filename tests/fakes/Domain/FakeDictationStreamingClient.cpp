/*
 * Stands in for a streaming client: each operation is logged, waits at its gate if it has one, and
 * then throws the error the options set for it, if any. start() stores the callbacks that
 * reportPartial() and reportOrganizing() later invoke; before that, or with empty callbacks, both
 * do nothing.
 */
#include "Domain/FakeDictationStreamingClient.h"

#include "Streaming/RealtimeDictationError.h"

namespace vantro::test {

FakeDictationStreamingClient::FakeDictationStreamingClient(std::shared_ptr<FakeCallLog> log, Options options)
    : m_log(std::move(log))
    , m_options(std::move(options))
{
}

QCoro::Task<> FakeDictationStreamingClient::start(QString accessToken, RealtimeSessionMode mode,
    DictationPartialHandler onPartial, DictationOrganizingHandler onOrganizing)
{
    m_log->add("client.start");
    m_startedToken = accessToken;
    m_startedMode = mode;
    // Stored before the gate, so a test can report partial text while start() is held.
    m_onPartial = std::move(onPartial);
    m_onOrganizing = std::move(onOrganizing);
    if (m_options.startGate)
        co_await m_options.startGate->wait();
    if (m_options.startError)
        std::rethrow_exception(m_options.startError);
}

QCoro::Task<> FakeDictationStreamingClient::send(QByteArray audio)
{
    m_log->add("client.send");
    // A deep copy: the engine zeroes its buffer once this returns.
    m_sent.emplace_back(audio.constData(), audio.size());
    if (m_options.sendGate)
        co_await m_options.sendGate->wait();
    // Counts from 1: failingSend = 3 fails the third send, whose frame is already in m_sent but
    // never reaches m_sentBytes. The default 0 matches no send.
    if (m_options.sendError && static_cast<int>(m_sent.size()) == m_options.failingSend)
        std::rethrow_exception(m_options.sendError);
    // Reaching the budget is allowed: 3,000 frames of 3,200 bytes make exactly 9,600,000 and pass,
    // and the 3,001st throws.
    m_sentBytes += audio.size();
    if (m_sentBytes > audioBudgetBytes)
        throw RealtimeDictationError(RealtimeDictationError::Code::audioLimitExceeded);
}

QCoro::Task<DictationStreamingResult> FakeDictationStreamingClient::finishResult()
{
    m_log->add("client.finish");
    // Set before the gate, so it is true even while finishing waits or after it fails.
    m_finishCalled = true;
    if (m_options.finishGate)
        co_await m_options.finishGate->wait();
    if (m_options.finishError)
        std::rethrow_exception(m_options.finishError);
    co_return DictationStreamingResult(m_options.result); // a copy: QCoro moves from lvalues
}

QCoro::Task<> FakeDictationStreamingClient::cancel()
{
    m_log->add("client.cancel");
    if (m_options.cancelGate)
        co_await m_options.cancelGate->wait();
}

void FakeDictationStreamingClient::detachGates()
{
    m_options.startGate = nullptr;
    m_options.sendGate = nullptr;
    m_options.finishGate = nullptr;
    m_options.cancelGate = nullptr;
}

QCoro::Task<> FakeDictationStreamingClient::reportPartial(QString text)
{
    if (m_onPartial)
        co_await m_onPartial(std::move(text));
}

QCoro::Task<> FakeDictationStreamingClient::reportOrganizing()
{
    if (m_onOrganizing)
        co_await m_onOrganizing();
}

} // namespace vantro::test
