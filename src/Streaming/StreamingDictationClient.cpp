/*
 * Runs one dictation as a state machine shared by interleaving coroutines. start() opens the
 * session and spawns the receive loop, which has accept() judge one server message at a time and
 * passes the first outcome to complete(). finishResult() suspends until complete() has stored that
 * outcome, and cancel() or a failed finish message reach complete() too, where the first outcome
 * wins. Since another operation can end the dictation during a wait, the state is checked again
 * after the waits that matter.
 */
#include "Streaming/StreamingDictationClient.h"
#include "Domain/AudioFramePolicy.h"

#include "Support/SecureZero.h"

#include "Streaming/RealtimeProtocolError.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"

#include <coroutine>

namespace vantro {

namespace {

using Code = RealtimeDictationError::Code;
using State = StreamingDictationClientState;

// Suspends finishResult() until the dictation has an outcome; complete() resumes it.
struct TerminalOutcomeWait {
    // True when the outcome arrived while the finish message was being sent. complete() has then
    // already run and would not resume a coroutine that suspended afterwards.
    bool ready;
    // Refers to the client's own member, which is where complete() looks for the coroutine to
    // resume. finishResult() holds the client alive meanwhile.
    std::shared_ptr<detail::Suspension>& continuation;

    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        continuation = std::make_shared<detail::Suspension>(handle);
    }
    void await_resume() const noexcept { }
};

} // namespace

// Passkey is private, so outside code has to come through here, and shared_from_this() in the
// operations finds an owner.
std::shared_ptr<StreamingDictationClient> StreamingDictationClient::create(
    std::shared_ptr<RealtimeDictationTransport> transport, TextOptimizationPromptLoader promptLoader)
{
    return std::make_shared<StreamingDictationClient>(
        Passkey(), std::move(transport), std::move(promptLoader));
}

StreamingDictationClient::StreamingDictationClient(
    Passkey, std::shared_ptr<RealtimeDictationTransport> transport, TextOptimizationPromptLoader promptLoader)
    : m_transport(std::move(transport))
    , m_promptLoader(std::move(promptLoader))
{
}

StreamingDictationClient::~StreamingDictationClient() = default;

QCoro::Task<> StreamingDictationClient::start(QString accessToken, RealtimeSessionMode mode,
    DictationPartialHandler onPartial, DictationOrganizingHandler onOrganizing)
{
    const auto self = shared_from_this();
    // Checked before anything changes: an empty token leaves the client idle, and start() can be
    // called again with a proper one.
    if (m_state != State::idle || accessToken.isEmpty())
        throw RealtimeDictationError(Code::invalidState);
    m_partialHandler = std::move(onPartial);
    m_organizingHandler = std::move(onOrganizing);
    m_requestedMode = mode;
    m_organizingReceived = false;
    // Set before the first wait, so a second start() that interleaves is refused.
    m_state = State::starting;

    // The failure is taken as a value because the cleanup below awaits close(), and co_await is
    // not allowed inside a catch block.
    QCoro::Task<Attempt<void>> opening = attempt(openSession(std::move(accessToken), mode));
    const Attempt<void> opened = co_await std::move(opening);
    if (!opened.failed())
        co_return;

    // Whoever ended the dictation meanwhile (a cancel) decides what the start reports.
    const std::optional<RealtimeDictationError> stored = storedFailure();
    m_state = State::ended;
    dropHandlers();
    co_await m_transport->close();
    // If cancel() ran while connecting, the connect may fail with some network error; the caller
    // still gets cancelled, the outcome that cancel() stored.
    if (stored)
        throw *stored;
    throw map(opened.error());
}

QCoro::Task<> StreamingDictationClient::openSession(QString accessToken, RealtimeSessionMode mode)
{
    std::optional<TextOptimizationPrompt> prompt;
    // Loaded before connecting, so a loader that throws fails the start without a connection
    // having been opened.
    if (mode == RealtimeSessionMode::smart)
        prompt = m_promptLoader();
    // A cancel() may complete the client at each of these waits; the start then stops
    // there, so no connection outlives the cancelled dictation.
    QCoro::Task<> connecting = m_transport->connect(accessToken);
    co_await std::move(connecting);
    throwUnlessStarting();
    const RealtimeClientControl startMessage = RealtimeClientControl::start(mode, std::move(prompt));
    QCoro::Task<> sendingStart = m_transport->send(startMessage);
    co_await std::move(sendingStart);
    // From here on cancel() also sends a cancel message to the server instead of just closing.
    m_startSent = true;
    throwUnlessStarting();
    // Read here directly, before the receive loop exists, so two readers do not compete for the
    // first message.
    const RealtimeServerControl first = co_await m_transport->receive();
    throwUnlessStarting();
    if (first.is<RealtimeServerControl::Started>()) {
        // Must precede the spawn: the loop runs only while the client is live, and starting does
        // not count as live.
        m_state = State::streaming;
        m_receiverTask = spawn(
            [client = shared_from_this()](std::stop_token token) { return client->receiveLoop(token); });
        co_return;
    }
    // A first message other than Started ends the attempt. A server failure keeps its own meaning,
    // anything else breaks the protocol, and start() passes either error on unchanged.
    m_state = State::ended;
    if (const auto* failed = first.getIf<RealtimeServerControl::Failed>())
        throw RealtimeDictationError::fromServerFailure(failed->code);
    throw RealtimeDictationError(Code::protocolViolation);
}

QCoro::Task<> StreamingDictationClient::send(QByteArray audio)
{
    const auto self = shared_from_this();
    // Finishing is refused as well, because no audio may follow the finish message.
    if (m_state != State::streaming)
        refuseForState();
    if (!AudioFramePolicy::isValid(audio))
        throw RealtimeDictationError(Code::invalidAudioFrame);
    // The limit itself is allowed: after 9,596,800 bytes a frame of 3,200 reaches exactly
    // 9,600,000 and passes, while one of 3,202 is refused.
    if (m_totalAudioBytes + audio.size() > audioBudgetBytes)
        throw RealtimeDictationError(Code::audioLimitExceeded);

    // A buffer of the client's own, so the caller may clear theirs at once.
    QByteArray copy(audio.constData(), audio.size());
    const qint64 length = copy.size();
    QCoro::Task<Attempt<void>> sending = attempt(m_transport->send(copy));
    const Attempt<void> sent = co_await std::move(sending);
    // Overwrites the client's own copy of the frame once its send is over.
    if (!copy.isEmpty())
        secureZero(copy.data(), std::size_t(copy.size()));
    // Counted only after success, so a frame that failed does not use up the budget.
    if (!sent.failed()) {
        m_totalAudioBytes += length;
        co_return;
    }
    // The dictation may have ended while the frame was under way (its connection closed
    // because the server failed it): that failure is the answer.
    if (const std::optional<RealtimeDictationError> stored = storedFailure())
        throw *stored;
    // A RealtimeDictationError keeps its code. Other errors all become serviceUnavailable here,
    // without the finer sorting that map() does.
    if (sent.error<RealtimeDictationError>())
        sent.rethrow();
    throw RealtimeDictationError(Code::serviceUnavailable);
}

QCoro::Task<DictationStreamingResult> StreamingDictationClient::finishResult()
{
    const auto self = shared_from_this();
    if (m_state != State::streaming)
        refuseForState();
    // Set before the finish message is sent, because the server's answer may be judged while that
    // send is still being awaited, and accept() takes final results only in this state. It also
    // refuses a second finishResult().
    m_state = State::finishing;
    QCoro::Task<Attempt<void>> sendingFinish = attempt(m_transport->send(RealtimeClientControl::finish()));
    const Attempt<void> sent = co_await std::move(sendingFinish);
    if (sent.failed()) {
        // If the dictation ended during the send, complete() does nothing and the earlier outcome
        // is the one reported below.
        QCoro::Task<> completing = complete(map(sent.error()));
        co_await std::move(completing);
    }
    co_await TerminalOutcomeWait { m_terminalOutcome.has_value(), m_terminalContinuation };

    Q_ASSERT(m_terminalOutcome.has_value());
    if (const auto* failure = std::get_if<RealtimeDictationError>(&*m_terminalOutcome))
        throw *failure;
    auto result = std::get<DictationStreamingResult>(*m_terminalOutcome);
    co_return result;
}

QCoro::Task<> StreamingDictationClient::cancel()
{
    const auto self = shared_from_this();
    switch (m_state) {
    // A result or failure already reached is left as it is.
    case State::ended:
        co_return;
    // Cancelling before start() still completes the client: a later start() throws invalidState
    // and a later send() throws cancelled.
    case State::idle:
        break;
    case State::starting:
    case State::streaming:
    case State::finishing:
        // Before the start message has gone out the server knows nothing to cancel (and the
        // connection may still be opening: waiting for it would hold the cancel up).
        if (m_startSent) {
            try {
                QCoro::Task<> sendingCancel = m_transport->send(RealtimeClientControl::cancel());
                co_await std::move(sendingCancel);
            } catch (...) {
                // The dictation ends anyway.
            }
        }
        break;
    }
    // If another ending got in while the cancel message was being sent, that outcome stands and
    // this call changes nothing.
    QCoro::Task<> completing = complete(RealtimeDictationError(Code::cancelled));
    co_await std::move(completing);
}

QCoro::Task<> StreamingDictationClient::receiveLoop(std::stop_token token)
{
    // One message is handled to its end, callbacks included, before the next is received, so the
    // order checks in accept() see messages one at a time.
    while (isLive() && !token.stop_requested()) {
        QCoro::Task<Attempt<std::optional<Outcome>>> receiving = attempt(receiveOne());
        Attempt<std::optional<Outcome>> received = co_await std::move(receiving);
        // An error from receiving or from a callback becomes an outcome just like a judged ending;
        // an empty value means carry on with the next message.
        const std::optional<Outcome> ending
            = received.failed() ? std::optional<Outcome>(map(received.error())) : std::move(received).value();
        if (ending) {
            QCoro::Task<> completing = complete(std::move(*ending));
            co_await std::move(completing);
            co_return;
        }
    }
}

QCoro::Task<std::optional<StreamingDictationClient::Outcome>> StreamingDictationClient::receiveOne()
{
    RealtimeServerControl message = co_await m_transport->receive();
    // Someone else ended the dictation during the wait: nothing more to judge (and the loop
    // ends, the client no longer being live).
    if (!isLive())
        co_return std::nullopt;
    QCoro::Task<std::optional<Outcome>> judging = accept(std::move(message));
    co_return co_await std::move(judging);
}

// Accepted orders, each after any number of partials: Final then Ended for dictation; FinalResult
// then Ended for verbatim; Organizing, then FinalResult or FinalFallback, then Ended for smart.
// Failed then Ended may replace the rest as long as no final has come. An empty return means the
// message was in order and the dictation goes on.
QCoro::Task<std::optional<StreamingDictationClient::Outcome>> StreamingDictationClient::accept(
    RealtimeServerControl message)
{
    const RealtimeDictationError violation(Code::protocolViolation);
    const bool finishing = m_state == State::finishing;
    // Once a final or a failure is recorded, Ended is the one message still in order.
    const bool undecided = !m_finalResult && !m_pendingFailure;
    const std::optional<RealtimeSessionMode> mode = m_requestedMode;

    if (const auto* partial = message.getIf<RealtimeServerControl::Partial>()) {
        // Partials may still arrive after the finish message, for audio sent earlier, but not once
        // organizing has begun.
        if (!undecided || m_organizingReceived)
            co_return violation;
        // A copy: the handler must outlive its call even if the dictation ends meanwhile.
        const DictationPartialHandler handler = m_partialHandler;
        if (handler) {
            QCoro::Task<> delivering = handler(partial->text);
            co_await std::move(delivering);
        }
        co_return std::nullopt;
    }
    if (message.is<RealtimeServerControl::Organizing>()) {
        // Organizing is valid once, in smart mode, and only after finishResult() has moved the
        // state to finishing.
        if (!finishing || mode != RealtimeSessionMode::smart || m_organizingReceived || !undecided)
            co_return violation;
        m_organizingReceived = true;
        const DictationOrganizingHandler handler = m_organizingHandler;
        if (handler) {
            QCoro::Task<> delivering = handler();
            co_await std::move(delivering);
        }
        co_return std::nullopt;
    }
    if (const auto* finalText = message.getIf<RealtimeServerControl::Final>()) {
        if (!finishing || mode != RealtimeSessionMode::dictation || m_organizingReceived || !undecided)
            co_return violation;
        // Recorded but not yet returned: the result counts only when Ended follows. If the
        // connection drops in between, the dictation ends with that failure.
        m_finalResult = DictationStreamingResult { finalText->text, std::nullopt, std::nullopt };
        co_return std::nullopt;
    }
    if (const auto* finalResult = message.getIf<RealtimeServerControl::FinalResult>()) {
        const bool smart = finalResult->mode == RealtimeFinalResultMode::smart;
        // A smart result needs smart mode and a preceding Organizing; a verbatim result needs
        // verbatim mode without one. Any other mode value in this message, such as
        // verbatimFallback, matches neither and is a violation.
        const bool matches = smart ? (mode == RealtimeSessionMode::smart && m_organizingReceived)
                                   : (finalResult->mode == RealtimeFinalResultMode::verbatim
                                       && mode == RealtimeSessionMode::verbatim && !m_organizingReceived);
        if (!finishing || !matches || !undecided)
            co_return violation;
        m_finalResult = DictationStreamingResult { finalResult->text, finalResult->mode, std::nullopt };
        co_return std::nullopt;
    }
    if (const auto* fallback = message.getIf<RealtimeServerControl::FinalFallback>()) {
        // The fallback replaces a smart result, so it needs the same preceding Organizing. Its
        // reason is kept beside the text for the caller.
        if (!finishing || mode != RealtimeSessionMode::smart || !m_organizingReceived || !undecided)
            co_return violation;
        m_finalResult = DictationStreamingResult { fallback->text, RealtimeFinalResultMode::verbatimFallback,
            fallback->reason };
        co_return std::nullopt;
    }
    if (const auto* failed = message.getIf<RealtimeServerControl::Failed>()) {
        // Unlike the finals, a failure is in order while audio is still streaming. It too waits
        // for Ended before it becomes the outcome.
        if (!undecided)
            co_return violation;
        m_pendingFailure = RealtimeDictationError::fromServerFailure(failed->code);
        co_return std::nullopt;
    }
    if (message.is<RealtimeServerControl::Ended>()) {
        // The checks above keep a failure and a final from both being recorded. Ended with neither
        // of them is a violation.
        if (m_pendingFailure)
            co_return Outcome(*m_pendingFailure);
        if (m_finalResult && finishing)
            co_return Outcome(*m_finalResult);
        co_return violation;
    }
    // "session.started" was consumed by start(); a second one breaks the order.
    co_return violation;
}

QCoro::Task<> StreamingDictationClient::complete(Outcome outcome)
{
    // This test and the state change below have no wait between them, so two endings that
    // interleave cannot both pass.
    if (m_state == State::ended)
        co_return; // only the first completion counts
    m_state = State::ended;
    // A callback already running is unaffected, since accept() calls it through its own copy.
    dropHandlers();
    m_requestedMode.reset();
    m_organizingReceived = false;
    m_terminalOutcome = std::move(outcome);
    // Taken out before the wait below. A finishResult() that gets to its wait later sees the
    // stored outcome and does not suspend.
    const std::shared_ptr<detail::Suspension> continuation = std::exchange(m_terminalContinuation, nullptr);
    // The receive loop may itself be the caller here; it returns right after complete() and asks
    // for no further message.
    m_receiverTask.cancel();
    m_receiverTask = {};
    // A finishResult() that is already suspended resumes after this close, so its caller gets the
    // outcome once the connection has been closed.
    co_await m_transport->close();
    if (continuation)
        detail::Suspension::resumeLater(continuation);
}

// Rethrows to sort the error by type. One that is already a RealtimeDictationError passes
// unchanged, and types not named here, such as a std::runtime_error thrown by a callback, become
// serviceUnavailable.
RealtimeDictationError StreamingDictationClient::map(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RealtimeDictationError& realtime) {
        return realtime;
    } catch (const CancellationError&) {
        return RealtimeDictationError(Code::cancelled);
    } catch (const RealtimeProtocolError&) {
        return RealtimeDictationError(Code::protocolViolation);
    } catch (...) {
        return RealtimeDictationError(Code::serviceUnavailable);
    }
}

bool StreamingDictationClient::isLive() const
{
    // Starting is left out: openSession() reads the server's answer itself and checks with
    // throwUnlessStarting() instead.
    return m_state == State::streaming || m_state == State::finishing;
}

std::optional<RealtimeDictationError> StreamingDictationClient::storedFailure() const
{
    // Empty too after a successful ending, so a send() made then throws invalidState through
    // refuseForState().
    if (m_state != State::ended || !m_terminalOutcome)
        return std::nullopt;
    if (const auto* failure = std::get_if<RealtimeDictationError>(&*m_terminalOutcome))
        return *failure;
    return std::nullopt;
}

void StreamingDictationClient::refuseForState() const
{
    if (const std::optional<RealtimeDictationError> failure = storedFailure())
        throw *failure;
    throw RealtimeDictationError(Code::invalidState);
}

void StreamingDictationClient::throwUnlessStarting() const
{
    // While the start is under way there is no receive loop and finishResult() is refused, so
    // cancel() is what can have moved the state on.
    if (m_state != State::starting)
        throw RealtimeDictationError(Code::cancelled);
}

void StreamingDictationClient::dropHandlers()
{
    // accept() tests a handler before calling it, so an emptied one is skipped.
    m_partialHandler = nullptr;
    m_organizingHandler = nullptr;
}

} // namespace vantro
