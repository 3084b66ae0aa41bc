/*
 * Plays a realtime connection without a network. Connecting and sending share one path: the call
 * is logged, waits at its gate, throws a scripted error if one is set, and only then takes effect.
 * Receiving instead draws from one channel that the test fills with messages and errors and that
 * closing finishes.
 */
#include "Streaming/FakeRealtimeDictationTransport.h"

#include "Streaming/RealtimeConnectionError.h"

namespace vantro::test {

namespace {

std::string describe(const RealtimeClientControl& control)
{
    if (const auto* start = std::get_if<RealtimeClientControl::Start>(&control.value)) {
        std::string text = "send start " + rawValue(start->mode).toStdString();
        if (start->prompt)
            text += "+prompt";
        return text;
    }
    if (std::holds_alternative<RealtimeClientControl::Finish>(control.value))
        return "send finish";
    return "send cancel";
}

} // namespace

FakeRealtimeDictationTransport::FakeRealtimeDictationTransport()
    : m_incoming(std::make_shared<AsyncChannel<Item>>(1024))
{
    connectGate.open();
    sendControlGate.open();
    sendAudioGate.open();
}

QCoro::Task<> FakeRealtimeDictationTransport::connect(QString accessToken)
{
    calls.push_back("connect");
    co_await connectGate.wait();
    // The exchange empties the slot before throwing, so the next attempt can succeed. A failed
    // attempt records no token and does not open the connection.
    if (auto error = std::exchange(connectError, nullptr))
        std::rethrow_exception(error);
    connectTokens.append(accessToken);
    m_open = true;
}

QCoro::Task<> FakeRealtimeDictationTransport::send(RealtimeClientControl control)
{
    calls.push_back(describe(control));
    co_await sendControlGate.wait();
    if (auto error = std::exchange(sendControlError, nullptr))
        std::rethrow_exception(error);
    // Checked after the gate, so a close() made while the send is held there makes it fail. The
    // attempt then shows in the call log but not among the sent controls.
    if (!m_open)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    sentControls.append(control);
}

QCoro::Task<> FakeRealtimeDictationTransport::send(QByteArray audio)
{
    calls.push_back("send audio " + std::to_string(audio.size()));
    co_await sendAudioGate.wait();
    if (auto error = std::exchange(sendAudioError, nullptr))
        std::rethrow_exception(error);
    if (!m_open)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    // A copy of the bytes as they were sent (the client clears its buffer afterwards).
    sentAudio.append(QByteArray(audio.constData(), audio.size()));
}

QCoro::Task<RealtimeServerControl> FakeRealtimeDictationTransport::receive()
{
    calls.push_back("receive");
    // The local shared pointer keeps the channel alive while this coroutine is suspended, even if
    // the transport's own pointer goes away meanwhile.
    const auto incoming = m_incoming;
    std::optional<Item> item = co_await incoming->next();
    if (!item)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    if (auto* error = std::get_if<std::exception_ptr>(&*item))
        std::rethrow_exception(*error);
    co_return std::get<RealtimeServerControl>(std::move(*item));
}

QCoro::Task<> FakeRealtimeDictationTransport::close()
{
    calls.push_back("close");
    ++closeCount;
    // Like the real transport: closing before the connection exists does nothing.
    if (m_open) {
        // Cleared before finishing, so a second close() is logged and counted but does not finish
        // the channel again.
        m_open = false;
        m_incoming->finish(
            std::make_exception_ptr(RealtimeConnectionError(RealtimeConnectionError::Code::closed)));
    }
    co_return;
}

void FakeRealtimeDictationTransport::serverSends(RealtimeServerControl message)
{
    m_incoming->offer(Item(std::move(message)));
}

// The error takes its place in the same queue as the messages: after two queued messages, the
// third receive() throws it.
void FakeRealtimeDictationTransport::serverFailsReceive(std::exception_ptr error)
{
    m_incoming->offer(Item(std::move(error)));
}

} // namespace vantro::test
