/*
 * Drives the dictation client against a fake transport, where a test queues server messages or
 * errors, holds calls at gates, and then compares the recorded calls, controls and audio. The
 * shared fixture pairs one client with one fake. Its helpers bring the client to streaming, feed
 * it messages one at a time and check that it ended with the connection closed. Parameterized
 * tables cover good sequences, failed starts, wrong message order, receive errors, server failures
 * and cancels during the start. Single tests cover audio limits, callback order and the remaining
 * cancels. Most checks concern which ending wins and what later calls then report.
 */
#include "Streaming/StreamingDictationClient.h"
#include "Streaming/RealtimeConnectionError.h"
#include "Streaming/RealtimeProtocolError.h"
#include "Support/CancellationError.h"
#include "TextOptimization/BuiltInTextOptimizationPromptError.h"
#include "support/EventLoop.h"
#include "Streaming/FakeRealtimeDictationTransport.h"
#include "support/Gate.h"
#include "support/StreamingPrinters.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantro {
namespace {

using Code = RealtimeDictationError::Code;
using Mode = RealtimeSessionMode;
using Server = RealtimeServerControl;
using State = StreamingDictationClientState;
using test::FakeRealtimeDictationTransport;

// --- server messages ---------------------------------------------------------------------

Server started()
{
    // The id is random and no test compares it.
    return { Server::Started { QUuid::createUuid() } };
}
Server partial(const char* text)
{
    // Decodes the literal as UTF-8, which the Chinese texts in the tables need.
    return { Server::Partial { QString::fromUtf8(text) } };
}
Server organizing()
{
    return { Server::Organizing {} };
}
Server plainFinal(const char* text)
{
    // A final without a result mode, the form that dictation mode expects; verbatim and smart
    // expect the variants below.
    return { Server::Final { QString::fromUtf8(text) } };
}
Server finalResult(const char* text, RealtimeFinalResultMode mode)
{
    return { Server::FinalResult { QString::fromUtf8(text), mode } };
}
Server fallback(const char* text, RealtimeFallbackReason reason)
{
    return { Server::FinalFallback { QString::fromUtf8(text), reason } };
}
Server failed(RealtimeFailureCode code)
{
    return { Server::Failed { code } };
}
Server ended()
{
    return { Server::Ended {} };
}

TextOptimizationPrompt testPrompt()
{
    // The loader hands this out and the sequence test compares it with the prompt in the start
    // message, so both sides come from one place.
    return { QStringLiteral("v5"), QStringLiteral("abc123"), 9, QStringLiteral("整理/文本") };
}

// The error code a finished operation threw; nothing when it succeeded (a test failure is
// recorded for any other exception).
template <typename T> std::optional<Code> errorOf(QCoro::Task<T> task)
{
    try {
        // Runs the event loop until the task is done; the value of a successful task is dropped.
        test::runUntilFinished(std::move(task));
    } catch (const RealtimeDictationError& error) {
        return error.code();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected error: " << error.what();
        return std::nullopt;
    }
    return std::nullopt;
}

class StreamingDictationClientTest : public ::testing::Test {
protected:
    // Shared with the client, so a test can still inspect the recorded calls after the client has
    // ended. Declared before the client, whose initializer uses it.
    std::shared_ptr<FakeRealtimeDictationTransport> transport
        = std::make_shared<FakeRealtimeDictationTransport>();
    // Counts attempts to load the prompt: one for a smart dictation, none for the other modes.
    int promptLoads = 0;
    // Null means that loading succeeds.
    std::exception_ptr promptError;
    // The loader captures the fixture and reads promptError when it is called, so a test may set
    // the error after the client exists but before it starts.
    std::shared_ptr<StreamingDictationClient> client = StreamingDictationClient::create(transport, [this] {
        // Counted before the possible throw, so a failed load counts too.
        ++promptLoads;
        if (promptError)
            std::rethrow_exception(promptError);
        return testPrompt();
    });

    QStringList partials;
    int organizingCalls = 0;
    // Partial callbacks wait here (open unless a test closes it).
    test::Gate partialGate;

    StreamingDictationClientTest() { partialGate.open(); }

    // A test that leaves its dictation under way ends it, as the engine always does: the
    // receive loop keeps the client alive while it waits for the server.
    void TearDown() override
    {
        // Opened before the cancel so that no callback stays parked at the gate. For a dictation
        // that is already over the cancel changes nothing.
        partialGate.open();
        test::runUntilFinished(client->cancel());
    }

    QCoro::Task<> recordPartial(QString text)
    {
        // The wait comes before the append, so partials lists callbacks that were let through, not
        // those that merely began.
        co_await partialGate.wait();
        partials.append(text);
    }
    QCoro::Task<> recordOrganizing()
    {
        ++organizingCalls;
        co_return;
    }

    QCoro::Task<> startClient(Mode mode, QString token = QStringLiteral("token-1"))
    {
        // The callbacks capture the fixture, so the client must not call them once the test is
        // over; TearDown() sees to that.
        return client->start(
            std::move(token), mode, [this](QString text) { return recordPartial(std::move(text)); },
            [this] { return recordOrganizing(); });
    }

    // Starts a dictation that the server acknowledges.
    void startStreaming(Mode mode)
    {
        // Queued before the start, so the acknowledgement is there when the client first asks for
        // a message.
        transport->serverSends(started());
        test::runUntilFinished(startClient(mode));
        ASSERT_EQ(client->state(), State::streaming);
    }

    int receiveCalls() const
    {
        // One call belongs to the start, which reads the acknowledgement, and the rest to the
        // receive loop. After startStreaming() and one handled partial the count is therefore 3:
        // the start's, the loop's first, and the one that follows the partial.
        return int(std::count(transport->calls.begin(), transport->calls.end(), "receive"));
    }
    bool sent(const std::string& call) const
    {
        // Matches a whole log entry, such as "connect" or "send cancel".
        return std::find(transport->calls.begin(), transport->calls.end(), call) != transport->calls.end();
    }

    // The server sends each message; returns once the client has judged it (it asks for the
    // next one, or the dictation has ended).
    void deliver(const std::vector<Server>& messages)
    {
        for (const Server& message : messages) {
            // Messages left over after the client has ended are dropped, so a row may end the
            // dictation early without a long wait.
            if (client->state() == State::ended)
                return;
            // Read before the message is sent; a client that reacted at once would otherwise have
            // raised the count already, and the wait below would miss it.
            const int before = receiveCalls();
            transport->serverSends(message);
            // With partialGate closed a partial would not lead to another receive, which is why
            // the tests that close the gate call serverSends() directly.
            test::runUntil([&] { return receiveCalls() > before || client->state() == State::ended; });
        }
    }

    void expectClosedAndEnded()
    {
        EXPECT_EQ(client->state(), State::ended);
        EXPECT_FALSE(transport->isOpen());
        // Closing more than once is accepted; not closing at all is not.
        EXPECT_GE(transport->closeCount, 1);
    }
};

// --- sequences that end well -------------------------------------------------------------

struct SequenceCase {
    const char* name;
    Mode mode;
    // Delivered while the client is still streaming.
    std::vector<Server> beforeFinish;
    // Must not be empty, and its last entry must be the "session.ended" message, because the test
    // splits that one off and sends it separately.
    std::vector<Server> afterFinish;
    // Compared as a whole: text, result mode and fallback reason.
    DictationStreamingResult expected;
    QStringList expectedPartials;
    int expectedOrganizing;
};

// GoogleTest finds this overload by argument-dependent lookup and shows a failing row by its name
// instead of its raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* out)
{
    *out << c.name;
}

// Deriving from both the fixture and WithParamInterface lets the parameterized tests use the same
// helpers as the plain ones.
class StreamingDictationClientSequenceTest : public StreamingDictationClientTest,
                                             public ::testing::WithParamInterface<SequenceCase> { };

TEST_P(StreamingDictationClientSequenceTest, DeliversTheFinalTextOnceTheServerEndsTheSession)
{
    const SequenceCase& c = GetParam();
    startStreaming(c.mode);
    deliver(c.beforeFinish);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    // The state changes within the call itself, before the event loop gets another turn.
    EXPECT_EQ(client->state(), State::finishing);
    // Everything but the closing "session.ended": the final is held back until it comes.
    deliver(std::vector<Server>(c.afterFinish.begin(), c.afterFinish.end() - 1));
    // The final has been read by now, but the result may not be handed out, because a failure
    // could still replace it.
    EXPECT_FALSE(finishing.isReady());
    EXPECT_EQ(client->state(), State::finishing);
    deliver({ c.afterFinish.back() });

    EXPECT_EQ(test::runUntilFinished(std::move(finishing)), c.expected);
    EXPECT_EQ(partials, c.expectedPartials);
    EXPECT_EQ(organizingCalls, c.expectedOrganizing);
    // Loading the prompt for a mode that does not send it would be caught here.
    EXPECT_EQ(promptLoads, c.mode == Mode::smart ? 1 : 0);
    expectClosedAndEnded();
    EXPECT_EQ(transport->connectTokens, QStringList { QStringLiteral("token-1") });
    // A fatal check, since the next lines index both entries. Exactly a start and a finish are
    // expected.
    ASSERT_EQ(transport->sentControls.size(), 2);
    EXPECT_EQ(transport->sentControls[0],
        RealtimeClientControl::start(
            c.mode, c.mode == Mode::smart ? std::optional(testPrompt()) : std::nullopt));
    EXPECT_EQ(transport->sentControls[1], RealtimeClientControl::finish());
    EXPECT_FALSE(sent("send cancel"));
}

// The expected values fix some details of the result. The text is passed on untouched, so " 好 "
// keeps its spaces. A fallback yields the mode verbatimFallback together with the server's reason.
// A plain final yields neither mode nor reason. Partials may arrive on both sides of the finish:
// in "Dictation", "a" comes before it and "ab" after it, and both reach the callback.
INSTANTIATE_TEST_SUITE_P(Modes, StreamingDictationClientSequenceTest,
    ::testing::Values(
        SequenceCase { "SmartOrganized", Mode::smart, { partial("你好"), partial("你好 世界") },
            { partial("你好世界"), organizing(), finalResult("你好，世界。", RealtimeFinalResultMode::smart),
                ended() },
            { QStringLiteral("你好，世界。"), RealtimeFinalResultMode::smart, std::nullopt },
            { QStringLiteral("你好"), QStringLiteral("你好 世界"), QStringLiteral("你好世界") }, 1 },
        SequenceCase { "SmartFellBackToVerbatim", Mode::smart, { partial("hello") },
            { organizing(), fallback("hello there", RealtimeFallbackReason::textOptimizationTimeout),
                ended() },
            { QStringLiteral("hello there"), RealtimeFinalResultMode::verbatimFallback,
                RealtimeFallbackReason::textOptimizationTimeout },
            { QStringLiteral("hello") }, 1 },
        SequenceCase { "SmartWithoutPartials", Mode::smart, {},
            { organizing(), finalResult(" 好 ", RealtimeFinalResultMode::smart), ended() },
            { QStringLiteral(" 好 "), RealtimeFinalResultMode::smart, std::nullopt }, {}, 1 },
        SequenceCase { "Verbatim", Mode::verbatim, { partial("one"), partial("one two") },
            { finalResult("one two three", RealtimeFinalResultMode::verbatim), ended() },
            { QStringLiteral("one two three"), RealtimeFinalResultMode::verbatim, std::nullopt },
            { QStringLiteral("one"), QStringLiteral("one two") }, 0 },
        SequenceCase { "Dictation", Mode::dictation, { partial("a") },
            { partial("ab"), plainFinal("abc"), ended() },
            { QStringLiteral("abc"), std::nullopt, std::nullopt },
            { QStringLiteral("a"), QStringLiteral("ab") }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// --- start -------------------------------------------------------------------------------

TEST_F(StreamingDictationClientTest, StartRefusesAnEmptyTokenWithoutTouchingTheTransport)
{
    // Misuse is refused before the state moves, so the client stays idle and is not used up,
    // unlike after a start that fails later.
    EXPECT_EQ(errorOf(startClient(Mode::verbatim, QString())), Code::invalidState);
    EXPECT_TRUE(transport->calls.empty());
    EXPECT_EQ(client->state(), State::idle);

    // Nothing changed: a proper start still works.
    startStreaming(Mode::verbatim);
}

TEST_F(StreamingDictationClientTest, StartsOnlyOnce)
{
    startStreaming(Mode::dictation);
    // An unchanged number of calls shows that the second start neither connected nor sent anything
    // over the running session.
    const auto callsBefore = transport->calls.size();
    EXPECT_EQ(errorOf(startClient(Mode::dictation)), Code::invalidState);
    EXPECT_EQ(transport->calls.size(), callsBefore);
    EXPECT_EQ(client->state(), State::streaming);
}

struct StartFailureCase {
    const char* name;
    Mode mode;
    // Prepares the failure before the start. It receives the fixture for prompt errors and the
    // fake transport for the others.
    std::function<void(StreamingDictationClientTest&, FakeRealtimeDictationTransport&)> arrange;
    Code expected;
    // Whether connect was attempted, even if it then failed.
    bool connects;
    // Whether the start message was recorded as sent; one whose sending threw does not count.
    bool sendsStart;
};

void PrintTo(const StartFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamingDictationClientStartFailureTest : public StreamingDictationClientTest,
                                                 public ::testing::WithParamInterface<StartFailureCase> {
public:
    // promptError is protected in the fixture and the row lambdas stand outside the class, so they
    // need this public way in.
    void setPromptError(std::exception_ptr error) { promptError = std::move(error); }
};

TEST_P(StreamingDictationClientStartFailureTest, EndsTheClientAndClosesTheConnection)
{
    const StartFailureCase& c = GetParam();
    // Must run before the start, which meets the prepared error or message on its way.
    c.arrange(*this, *transport);

    EXPECT_EQ(errorOf(startClient(c.mode)), c.expected);
    EXPECT_EQ(client->state(), State::ended);
    EXPECT_FALSE(transport->isOpen());
    EXPECT_EQ(sent("connect"), c.connects);
    // Together with the line above this locates the failure: neither flag means the prompt,
    // connect alone means connecting or sending, and both mean the wait for the acknowledgement.
    EXPECT_EQ(transport->sentControls.size(), c.sendsStart ? 1 : 0);

    // A failed start is final; with no outcome of its own, later calls are misuse.
    EXPECT_EQ(errorOf(startClient(c.mode)), Code::invalidState);
    // After a cancelled start the same two calls report cancelled instead, because a cancel is
    // kept as the outcome.
    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::invalidState);
    EXPECT_EQ(errorOf(client->finishResult()), Code::invalidState);
    EXPECT_TRUE(transport->sentAudio.isEmpty());
}

// The rows fix how causes map to codes. A connection error and any prompt error become
// serviceUnavailable, an unreadable message becomes protocolViolation, and a cancelled receive
// becomes cancelled. A RealtimeDictationError keeps its own code. A failure sent by the server is
// translated, so upstreamUnavailable arrives as serviceUnavailable.
INSTANTIATE_TEST_SUITE_P(Failures, StreamingDictationClientStartFailureTest,
    ::testing::Values(StartFailureCase { "FirstMessageIsAPartial", Mode::verbatim,
                          [](auto&, auto& t) { t.serverSends(partial("too early")); },
                          Code::protocolViolation, true, true },
        StartFailureCase { "FirstMessageIsAnEnd", Mode::verbatim,
            [](auto&, auto& t) { t.serverSends(ended()); }, Code::protocolViolation, true, true },
        StartFailureCase { "AccountDisabled", Mode::verbatim,
            [](auto&, auto& t) { t.serverSends(failed(RealtimeFailureCode::accountDisabled)); },
            Code::accountDisabled, true, true },
        StartFailureCase { "UpstreamUnavailable", Mode::dictation,
            [](auto&, auto& t) { t.serverSends(failed(RealtimeFailureCode::upstreamUnavailable)); },
            Code::serviceUnavailable, true, true },
        StartFailureCase { "QuotaExhausted", Mode::smart,
            [](auto&, auto& t) { t.serverSends(failed(RealtimeFailureCode::billingQuotaExhausted)); },
            Code::billingQuotaExhausted, true, true },
        StartFailureCase { "UnreadableFirstMessage", Mode::verbatim,
            [](auto&, auto& t) { t.serverFailsReceive(std::make_exception_ptr(RealtimeProtocolError())); },
            Code::protocolViolation, true, true },
        StartFailureCase { "BinaryFirstMessage", Mode::verbatim,
            [](auto&, auto& t) {
                // For a binary message the transport itself throws a dictation error, and the
                // client passes its code on.
                t.serverFailsReceive(
                    std::make_exception_ptr(RealtimeDictationError(Code::protocolViolation)));
            },
            Code::protocolViolation, true, true },
        StartFailureCase { "UnusableAddress", Mode::verbatim,
            [](auto&, auto& t) {
                // Connect is called and throws, so the start message is not reached.
                t.connectError = std::make_exception_ptr(RealtimeDictationError(Code::serviceUnavailable));
            },
            Code::serviceUnavailable, true, false },
        StartFailureCase { "HandshakeFails", Mode::verbatim,
            [](auto&, auto& t) {
                // The handshake failure surfaces when the start message is sent, not in connect:
                // the row expects a connect but no recorded start.
                t.sendControlError = std::make_exception_ptr(
                    RealtimeConnectionError(RealtimeConnectionError::Code::handshakeFailed));
            },
            Code::serviceUnavailable, true, false },
        StartFailureCase { "ConnectionLostBeforeTheAcknowledgement", Mode::verbatim,
            [](auto&, auto& t) {
                // The start message went out, and the connection fails while the client waits for
                // the answer.
                t.serverFailsReceive(std::make_exception_ptr(
                    RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost)));
            },
            Code::serviceUnavailable, true, true },
        StartFailureCase { "ReceiveCancelled", Mode::verbatim,
            [](auto&, auto& t) { t.serverFailsReceive(std::make_exception_ptr(CancellationError())); },
            Code::cancelled, true, true },
        StartFailureCase { "PromptMissing", Mode::smart,
            [](auto& fixture, auto&) {
                // The lambda sees the base fixture, but the test passes itself, so the object
                // really is of the derived type and the cast is valid. The prompt is loaded before
                // connecting, hence no connect is expected.
                static_cast<StreamingDictationClientStartFailureTest&>(fixture).setPromptError(
                    std::make_exception_ptr(BuiltInTextOptimizationPromptError(
                        BuiltInTextOptimizationPromptError::Code::missingResource)));
            },
            Code::serviceUnavailable, false, false },
        StartFailureCase { "PromptUnreadable", Mode::smart,
            [](auto& fixture, auto&) {
                // An exception type the client has no special knowledge of must give the same code
                // as a missing resource.
                static_cast<StreamingDictationClientStartFailureTest&>(fixture).setPromptError(
                    std::make_exception_ptr(std::runtime_error("read failed")));
            },
            Code::serviceUnavailable, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

// --- order violations --------------------------------------------------------------------

struct ViolationCase {
    const char* name;
    Mode mode;
    // The last message of a row, over both lists, is the one that breaks the order; those before
    // it are acceptable where they stand.
    std::vector<Server> beforeFinish;
    std::vector<Server> afterFinish;
};

void PrintTo(const ViolationCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamingDictationClientViolationTest : public StreamingDictationClientTest,
                                              public ::testing::WithParamInterface<ViolationCase> { };

TEST_P(StreamingDictationClientViolationTest, EndsTheDictationWithAProtocolViolation)
{
    const ViolationCase& c = GetParam();
    startStreaming(c.mode);
    deliver(c.beforeFinish);
    // A violation before the finish is what finishResult() reports.
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    // Returns at once when the client ended before the finish, or when the row has nothing to send
    // here.
    deliver(c.afterFinish);

    // This also holds where the server had announced a failure first: in "PartialAfterFailure" the
    // violation replaces tooManyRequests, because the announced failure had not yet been confirmed
    // by "session.ended".
    EXPECT_EQ(errorOf(std::move(finishing)), Code::protocolViolation);
    expectClosedAndEnded();

    // Nothing reaches the engine any more, whatever the server still sends.
    const QStringList partialsAtEnd = partials;
    // Compared with a snapshot and not with zero, since a row such as "SecondOrganizing" has
    // already made one legitimate call.
    const int organizingAtEnd = organizingCalls;
    // Sent directly, because deliver() would skip messages for an ended client.
    transport->serverSends(partial("late"));
    transport->serverSends(organizing());
    // Gives a wrongly surviving receive loop the chance to run and call back.
    test::runOneTurn();
    EXPECT_EQ(partials, partialsAtEnd);
    EXPECT_EQ(organizingCalls, organizingAtEnd);
}

// Taken together the rows give the accepted order. Before the finish there may be no final, no
// organizing and no end. Organizing belongs to smart mode, comes once, and must precede a smart
// final or a fallback; no partial may follow it. The final must fit the mode: a plain one for
// dictation, a verbatim result for verbatim, a smart result or fallback for smart. After a final
// or a failure, a further partial, final or failure is refused, and an end after the finish needs
// one of the two before it.
INSTANTIATE_TEST_SUITE_P(Violations, StreamingDictationClientViolationTest,
    ::testing::Values(ViolationCase { "SecondStarted", Mode::verbatim, { started() }, {} },
        ViolationCase { "FinalBeforeFinish", Mode::verbatim,
            { finalResult("x", RealtimeFinalResultMode::verbatim) }, {} },
        ViolationCase { "PlainFinalBeforeFinish", Mode::dictation, { plainFinal("x") }, {} },
        ViolationCase { "OrganizingBeforeFinish", Mode::smart, { organizing() }, {} },
        ViolationCase { "EndedBeforeFinish", Mode::verbatim, { ended() }, {} },
        ViolationCase { "EndedWithoutFinal", Mode::verbatim, {}, { ended() } },
        ViolationCase { "OrganizingInVerbatim", Mode::verbatim, {}, { organizing() } },
        ViolationCase { "OrganizingInDictation", Mode::dictation, {}, { organizing() } },
        ViolationCase { "SecondOrganizing", Mode::smart, {}, { organizing(), organizing() } },
        ViolationCase { "PartialAfterOrganizing", Mode::smart, {}, { organizing(), partial("x") } },
        ViolationCase { "SmartFinalWithoutOrganizing", Mode::smart, {},
            { finalResult("x", RealtimeFinalResultMode::smart) } },
        ViolationCase { "FallbackWithoutOrganizing", Mode::smart, {},
            { fallback("x", RealtimeFallbackReason::textOptimizationFailed) } },
        ViolationCase { "VerbatimFinalInSmart", Mode::smart, {},
            { organizing(), finalResult("x", RealtimeFinalResultMode::verbatim) } },
        ViolationCase { "PlainFinalInSmart", Mode::smart, {}, { organizing(), plainFinal("x") } },
        ViolationCase { "SmartFinalInVerbatim", Mode::verbatim, {},
            { finalResult("x", RealtimeFinalResultMode::smart) } },
        ViolationCase { "FallbackInVerbatim", Mode::verbatim, {},
            { fallback("x", RealtimeFallbackReason::textOptimizationTimeout) } },
        ViolationCase { "PlainFinalInVerbatim", Mode::verbatim, {}, { plainFinal("x") } },
        ViolationCase { "VerbatimFinalInDictation", Mode::dictation, {},
            { finalResult("x", RealtimeFinalResultMode::verbatim) } },
        ViolationCase { "SecondFinal", Mode::verbatim, {},
            { finalResult("x", RealtimeFinalResultMode::verbatim),
                finalResult("y", RealtimeFinalResultMode::verbatim) } },
        ViolationCase { "PartialAfterFinal", Mode::dictation, {}, { plainFinal("x"), partial("y") } },
        ViolationCase { "FailureAfterFinal", Mode::dictation, {},
            { plainFinal("x"), failed(RealtimeFailureCode::finalTimeout) } },
        ViolationCase { "FinalAfterFailure", Mode::verbatim, {},
            { failed(RealtimeFailureCode::finalTimeout),
                finalResult("x", RealtimeFinalResultMode::verbatim) } },
        ViolationCase { "PartialAfterFailure", Mode::verbatim,
            { failed(RealtimeFailureCode::tooManyRequests) }, { partial("x") } },
        ViolationCase { "SecondFailure", Mode::verbatim,
            { failed(RealtimeFailureCode::tooManyRequests), failed(RealtimeFailureCode::sessionExpired) },
            {} }),
    [](const auto& info) { return std::string(info.param.name); });

// --- receive errors and server failures -------------------------------------------------

struct ReceiveErrorCase {
    const char* name;
    // An exception_ptr lets one table hold unrelated exception types; the fake transport throws it
    // from its receive.
    std::exception_ptr error;
    Code expected;
};

void PrintTo(const ReceiveErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamingDictationClientReceiveErrorTest : public StreamingDictationClientTest,
                                                 public ::testing::WithParamInterface<ReceiveErrorCase> { };

TEST_P(StreamingDictationClientReceiveErrorTest, EndsTheDictationWithTheMappedError)
{
    startStreaming(Mode::verbatim);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    // The final is accepted but not delivered until "session.ended", which never comes.
    deliver({ finalResult("almost", RealtimeFinalResultMode::verbatim) });
    // The error beats the final that was already accepted, so the caller gets a code and "almost"
    // is not delivered.
    transport->serverFailsReceive(GetParam().error);

    EXPECT_EQ(errorOf(std::move(finishing)), GetParam().expected);
    expectClosedAndEnded();
}

// "Unexpected" shows the default: an exception type without its own mapping ends as
// serviceUnavailable. A cancellation is told apart here, whereas the same exception thrown while
// sending audio is not.
INSTANTIATE_TEST_SUITE_P(Errors, StreamingDictationClientReceiveErrorTest,
    ::testing::Values(
        ReceiveErrorCase { "ConnectionLost",
            std::make_exception_ptr(RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost)),
            Code::serviceUnavailable },
        ReceiveErrorCase {
            "InvalidMessage", std::make_exception_ptr(RealtimeProtocolError()), Code::protocolViolation },
        ReceiveErrorCase { "BinaryMessage",
            std::make_exception_ptr(RealtimeDictationError(Code::protocolViolation)),
            Code::protocolViolation },
        ReceiveErrorCase { "Cancellation", std::make_exception_ptr(CancellationError()), Code::cancelled },
        ReceiveErrorCase {
            "Unexpected", std::make_exception_ptr(std::runtime_error("boom")), Code::serviceUnavailable }),
    [](const auto& info) { return std::string(info.param.name); });

struct ServerFailureCase {
    const char* name;
    // What the server sends; the client may report it under another name, as with protocolError,
    // which becomes protocolViolation.
    RealtimeFailureCode code;
    Code expected;
    bool whileRecording; // before finishResult() was called
};

void PrintTo(const ServerFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamingDictationClientServerFailureTest : public StreamingDictationClientTest,
                                                  public ::testing::WithParamInterface<ServerFailureCase> { };

TEST_P(StreamingDictationClientServerFailureTest, ReportsTheServersFailureToEveryLaterCall)
{
    const ServerFailureCase& c = GetParam();
    // Smart mode, because the branch that fails while finishing sends organizing first, which the
    // other modes would refuse as a violation.
    startStreaming(Mode::smart);
    ASSERT_EQ(errorOf(client->send(QByteArray(3200, '\x01'))), std::nullopt);

    if (c.whileRecording) {
        deliver({ partial("so far"), failed(c.code) });
        // The failure waits for "session.ended"; meanwhile audio still goes out.
        EXPECT_EQ(client->state(), State::streaming);
        // This frame must succeed: the failure is known to the client but does not stop the
        // recording yet.
        EXPECT_EQ(errorOf(client->send(QByteArray(3200, '\x02'))), std::nullopt);
        deliver({ ended() });
        expectClosedAndEnded();
        // The engine's next frame and its finish learn why the dictation ended.
        EXPECT_EQ(errorOf(client->send(QByteArray(3200, '\x03'))), c.expected);
        // Asking a second time gives the same code, so reporting the failure to the send above did
        // not use it up.
        EXPECT_EQ(errorOf(client->finishResult()), c.expected);
        // The frames filled with 1 and 2 went out; the third was refused before it reached the
        // transport.
        EXPECT_EQ(transport->sentAudio.size(), 2);
        // With the connection closed, finishResult() must answer from the stored outcome without
        // sending anything.
        EXPECT_FALSE(sent("send finish"));
    } else {
        QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
        deliver({ organizing(), failed(c.code) });
        // As with a final, a failure is held back until "session.ended".
        EXPECT_FALSE(finishing.isReady());
        deliver({ ended() });
        EXPECT_EQ(errorOf(std::move(finishing)), c.expected);
        expectClosedAndEnded();
    }
    // The single partial is "so far"; the finishing branch sends none.
    EXPECT_EQ(partials.size(), c.whileRecording ? 1 : 0);
}

// Most codes keep their name on the way to the caller. The two that change are
// upstreamUnavailable, reported as serviceUnavailable, and protocolError, reported as
// protocolViolation.
INSTANTIATE_TEST_SUITE_P(Failures, StreamingDictationClientServerFailureTest,
    ::testing::Values(ServerFailureCase { "QuotaExhaustedWhileRecording",
                          RealtimeFailureCode::billingQuotaExhausted, Code::billingQuotaExhausted, true },
        ServerFailureCase { "SessionReplacedWhileRecording", RealtimeFailureCode::sessionReplaced,
            Code::sessionReplaced, true },
        ServerFailureCase {
            "SessionExpiredWhileRecording", RealtimeFailureCode::sessionExpired, Code::sessionExpired, true },
        ServerFailureCase { "AccountDisabledWhileRecording", RealtimeFailureCode::accountDisabled,
            Code::accountDisabled, true },
        ServerFailureCase { "TooManyRequestsWhileRecording", RealtimeFailureCode::tooManyRequests,
            Code::tooManyRequests, true },
        ServerFailureCase { "AudioLimitWhileRecording", RealtimeFailureCode::audioLimitExceeded,
            Code::audioLimitExceeded, true },
        ServerFailureCase {
            "FinalTimeoutWhileFinishing", RealtimeFailureCode::finalTimeout, Code::finalTimeout, false },
        ServerFailureCase { "UpstreamUnavailableWhileFinishing", RealtimeFailureCode::upstreamUnavailable,
            Code::serviceUnavailable, false },
        ServerFailureCase {
            "AuthRequiredWhileFinishing", RealtimeFailureCode::authRequired, Code::authRequired, false },
        ServerFailureCase { "ProtocolErrorWhileFinishing", RealtimeFailureCode::protocolError,
            Code::protocolViolation, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamingDictationClientTest, ALostConnectionWhileRecordingIsWhatTheNextFrameReports)
{
    startStreaming(Mode::verbatim);
    // No call of the test is waiting at this moment, so the client has to remember the error for
    // the next one.
    transport->serverFailsReceive(
        std::make_exception_ptr(RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost)));
    // A frame sent before the receive loop has noticed the loss would still be handed to the
    // transport.
    test::runUntil([&] { return client->state() == State::ended; });

    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::serviceUnavailable);
    // The loss stays the outcome for later calls as well, not just for the first one that asks.
    EXPECT_EQ(errorOf(client->finishResult()), Code::serviceUnavailable);
    EXPECT_TRUE(transport->sentAudio.isEmpty());
    expectClosedAndEnded();
}

TEST_F(StreamingDictationClientTest, AFailedFinishMessageEndsTheDictation)
{
    startStreaming(Mode::verbatim);
    // Set after the start, so the start message went through and the finish is the control message
    // that fails.
    transport->sendControlError
        = std::make_exception_ptr(RealtimeConnectionError(RealtimeConnectionError::Code::connectionLost));
    // A finish that cannot be sent is final, unlike an audio frame that cannot be sent, after
    // which the dictation goes on.
    EXPECT_EQ(errorOf(client->finishResult()), Code::serviceUnavailable);
    expectClosedAndEnded();
}

TEST_F(StreamingDictationClientTest, FinishResultIsAnsweredOnce)
{
    startStreaming(Mode::verbatim);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    // A second call while the first waits is misuse, and changes nothing.
    EXPECT_EQ(errorOf(client->finishResult()), Code::invalidState);
    // The refused call must not disturb the first one, which still gets its text below.
    EXPECT_EQ(client->state(), State::finishing);
    deliver({ finalResult("done", RealtimeFinalResultMode::verbatim), ended() });
    EXPECT_EQ(test::runUntilFinished(std::move(finishing)).text, QStringLiteral("done"));

    // After success every further call is misuse.
    EXPECT_EQ(errorOf(client->finishResult()), Code::invalidState);
    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::invalidState);
    // Three finishResult() calls were made, and just the first may have put a message on the wire.
    EXPECT_EQ(std::count(transport->calls.begin(), transport->calls.end(), "send finish"), 1);
}

// --- audio -------------------------------------------------------------------------------

TEST_F(StreamingDictationClientTest, SendsWellFormedFramesAndRefusesTheOthersWithoutSending)
{
    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::invalidState) << "before start";
    startStreaming(Mode::verbatim);

    // A frame must be non-empty, of even length and at most 6400 bytes. The sizes sit on both
    // sides of these limits: 6399 and 6401 are odd, 6402 is even but too long, and 2 and 6400 are
    // the smallest and largest accepted.
    const struct {
        qsizetype size;
        std::optional<Code> expected;
    } frames[] = {
        { 0, Code::invalidAudioFrame },
        { 1, Code::invalidAudioFrame },
        { 3, Code::invalidAudioFrame },
        { 6399, Code::invalidAudioFrame },
        { 6401, Code::invalidAudioFrame },
        { 6402, Code::invalidAudioFrame },
        { 2, std::nullopt },
        { 6400, std::nullopt },
    };
    qint64 expectedTotal = 0;
    for (const auto& frame : frames) {
        // Filled with a changing pattern, the index times 7 cut to one byte, so that a shifted or
        // altered copy would differ from the original.
        QByteArray audio(frame.size, '\0');
        for (qsizetype i = 0; i < audio.size(); ++i)
            audio[i] = char(i * 7);
        const auto sentBefore = transport->sentAudio.size();
        EXPECT_EQ(errorOf(client->send(audio)), frame.expected) << frame.size << " bytes";
        if (frame.expected) {
            EXPECT_EQ(transport->sentAudio.size(), sentBefore) << frame.size << " bytes";
        } else {
            expectedTotal += frame.size;
            // Fatal, because back() on the next line needs the new entry.
            ASSERT_EQ(transport->sentAudio.size(), sentBefore + 1);
            EXPECT_EQ(transport->sentAudio.back(), audio) << "sent unchanged";
        }
        // A refused frame is the caller's mistake and must not end the dictation.
        EXPECT_EQ(client->state(), State::streaming);
    }
    // Refused frames do not count: the total is 2 + 6400 = 6402.
    EXPECT_EQ(client->totalAudioBytes(), expectedTotal);
}

TEST_F(StreamingDictationClientTest, KeepsEachDictationWithinItsAudioBudget)
{
    startStreaming(Mode::verbatim);
    const QByteArray frame(6400, '\x11');
    // 1499 frames of 6400 bytes make 9,593,600, which leaves room for exactly one more full frame.
    for (int i = 0; i < 1499; ++i)
        ASSERT_EQ(errorOf(client->send(frame)), std::nullopt) << "frame " << i;
    EXPECT_EQ(client->totalAudioBytes(), 9'593'600);

    // Exactly up to the budget is allowed; one frame more is refused and not sent.
    EXPECT_EQ(errorOf(client->send(frame)), std::nullopt);
    EXPECT_EQ(client->totalAudioBytes(), 9'600'000);
    // Even the smallest valid frame is too much now, since 9,600,000 + 2 would pass the budget.
    // The code differs from the one for a malformed frame.
    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::audioLimitExceeded);
    EXPECT_EQ(transport->sentAudio.size(), 1500);
    // The refused bytes are not added, so the total stays at the limit.
    EXPECT_EQ(client->totalAudioBytes(), 9'600'000);

    // The refusal does not end the dictation: its result still arrives.
    EXPECT_EQ(client->state(), State::streaming);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    deliver({ finalResult("long", RealtimeFinalResultMode::verbatim), ended() });
    EXPECT_EQ(test::runUntilFinished(std::move(finishing)).text, QStringLiteral("long"));
}

TEST_F(StreamingDictationClientTest, AFailedFrameLeavesTheDictationGoing)
{
    startStreaming(Mode::verbatim);
    // The three errors show the mapping while sending audio: a connection error becomes
    // serviceUnavailable, the transport's own dictation error keeps its code, and anything else
    // becomes serviceUnavailable, here even a CancellationError.
    const struct {
        const char* name;
        std::exception_ptr error;
        Code expected;
    } failures[] = {
        { "connection",
            std::make_exception_ptr(RealtimeConnectionError(RealtimeConnectionError::Code::refused)),
            Code::serviceUnavailable },
        { "transport's own", std::make_exception_ptr(RealtimeDictationError(Code::invalidAudioFrame)),
            Code::invalidAudioFrame },
        { "unexpected", std::make_exception_ptr(CancellationError()), Code::serviceUnavailable },
    };
    for (const auto& failure : failures) {
        // Set anew for each round; the successful send after the loop, with no reset in between,
        // relies on the fake dropping the error once it has been thrown.
        transport->sendAudioError = failure.error;
        EXPECT_EQ(errorOf(client->send(QByteArray(3200, '\x05'))), failure.expected) << failure.name;
        EXPECT_EQ(client->state(), State::streaming) << failure.name;
        // A frame that failed to go out must not use up the audio budget.
        EXPECT_EQ(client->totalAudioBytes(), 0) << failure.name;
    }
    EXPECT_EQ(errorOf(client->send(QByteArray(3200, '\x05'))), std::nullopt);
    EXPECT_EQ(client->totalAudioBytes(), 3200);
}

// --- callbacks ---------------------------------------------------------------------------

TEST_F(StreamingDictationClientTest, ReadsTheNextMessageOnlyAfterTheCallbackReturned)
{
    startStreaming(Mode::verbatim);
    // Parks the first partial inside its callback, so the test can look at the client while the
    // callback is still running.
    partialGate.close();
    transport->serverSends(partial("first"));
    transport->serverSends(partial("second"));
    test::runUntil([&] { return partialGate.waitingCount() == 1; });
    // One more turn gives a loop that does not wait for its callback the chance to read on and
    // raise the count.
    test::runOneTurn();
    EXPECT_EQ(receiveCalls(), 2) << "start's receive and the loop's first";

    // Lets just the first callback finish; the loop then reads the second message and parks in its
    // callback.
    partialGate.releaseOne();
    test::runUntil([&] { return partialGate.waitingCount() == 1; });
    // The second partial has been read but not recorded, since recording happens behind the gate.
    EXPECT_EQ(partials, QStringList { QStringLiteral("first") });
    partialGate.open();
    test::runUntil([&] { return partials.size() == 2; });
    // Because a callback must finish before the next message is read, the texts arrive in the
    // order the server sent them.
    EXPECT_EQ(partials, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
}

TEST_F(StreamingDictationClientTest, CallsNoCallbackAfterTheDictationEnded)
{
    startStreaming(Mode::verbatim);
    partialGate.close();
    transport->serverSends(partial("first"));
    transport->serverSends(partial("second"));
    // At this point the first callback is running and the second message is still unread.
    test::runUntil([&] { return partialGate.waitingCount() == 1; });

    // The cancel completes although the callback is still parked, so it must not wait for it.
    test::runUntilFinished(client->cancel());
    expectClosedAndEnded();
    partialGate.open();
    // Runs whatever is still pending, so that a wrong call for "second" would show up in the list.
    test::drain();
    EXPECT_EQ(partials, QStringList { QStringLiteral("first") }) << "only the call already under way";
}

// --- cancel ------------------------------------------------------------------------------

TEST_F(StreamingDictationClientTest, CancelOnAFreshClientEndsIt)
{
    test::runUntilFinished(client->cancel());
    EXPECT_EQ(client->state(), State::ended);
    // There is no session to cancel yet, so the transport is closed without a cancel message.
    EXPECT_EQ(transport->calls, std::vector<std::string> { "close" }) << "nothing was sent";
    // Ending is permanent even for a client that was not started.
    EXPECT_EQ(errorOf(startClient(Mode::verbatim)), Code::invalidState);
    EXPECT_FALSE(sent("connect"));
}

// The three places where a start can be suspended, in the order it reaches them.
enum class CancelPoint { connecting, sendingStart, awaitingAcknowledgement };

struct CancelDuringStartCase {
    const char* name;
    CancelPoint point;
    // True only where the start message has already gone out, because before that the server has
    // no session to cancel.
    bool sendsCancelMessage;
};

void PrintTo(const CancelDuringStartCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamingDictationClientCancelDuringStartTest
    : public StreamingDictationClientTest,
      public ::testing::WithParamInterface<CancelDuringStartCase> { };

TEST_P(StreamingDictationClientCancelDuringStartTest, TheStartEndsCancelledAndLeavesNoConnection)
{
    const CancelDuringStartCase& c = GetParam();
    // Selects the gate that stops the start at the wanted point. Waiting for the acknowledgement
    // needs none: the server simply has not sent it, so the pointer stays null.
    test::Gate* held = c.point == CancelPoint::connecting ? &transport->connectGate
        : c.point == CancelPoint::sendingStart            ? &transport->sendControlGate
                                                          : nullptr;
    if (held)
        held->close();
    // Unlike startStreaming(), no acknowledgement is queued, so the start cannot complete by
    // itself.
    QCoro::Task<> starting = startClient(Mode::verbatim);
    if (held)
        test::runUntil([&] { return held->waitingCount() == 1; });
    else
        test::runUntil([&] { return receiveCalls() == 1; });
    // From outside the three points look the same: the client reports starting until it is
    // acknowledged.
    EXPECT_EQ(client->state(), State::starting);

    // Must finish while connect or the start message is still held at its gate, so it may not wait
    // for either.
    test::runUntilFinished(client->cancel());
    EXPECT_EQ(client->state(), State::ended);
    EXPECT_EQ(sent("send cancel"), c.sendsCancelMessage);
    // The connection (or the wait for it) comes back only now; the acknowledgement
    // arriving late must not revive the client.
    transport->sendControlGate.open();
    transport->connectGate.open();
    transport->serverSends(started());

    // The caller of the start learns of the cancel, even though the connection and the
    // acknowledgement did arrive in the end.
    EXPECT_EQ(errorOf(std::move(starting)), Code::cancelled);
    EXPECT_EQ(client->state(), State::ended);
    EXPECT_FALSE(transport->isOpen()) << "no connection outlives the cancelled start";
    // Lets the late acknowledgement and any leftover work run before the state is checked once
    // more; the client must not move on to streaming.
    test::drain();
    EXPECT_EQ(client->state(), State::ended);
    // The cancel is remembered as the outcome, so later calls report cancelled and not
    // invalidState.
    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::cancelled);
    EXPECT_EQ(errorOf(client->finishResult()), Code::cancelled);
    EXPECT_TRUE(transport->sentAudio.isEmpty());
}

// The flag is true in the last row alone, since its start message has been sent and the server may
// already hold a session.
INSTANTIATE_TEST_SUITE_P(Points, StreamingDictationClientCancelDuringStartTest,
    ::testing::Values(CancelDuringStartCase { "WhileConnecting", CancelPoint::connecting, false },
        CancelDuringStartCase { "WhileSendingTheStart", CancelPoint::sendingStart, false },
        CancelDuringStartCase {
            "WhileAwaitingTheAcknowledgement", CancelPoint::awaitingAcknowledgement, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamingDictationClientTest, CancelWhileStreamingTellsTheServerAndEndsEveryLaterCall)
{
    startStreaming(Mode::dictation);
    ASSERT_EQ(errorOf(client->send(QByteArray(2, '\0'))), std::nullopt);
    test::runUntilFinished(client->cancel());

    // The cancel has to be the last control message; nothing may follow it before the close.
    EXPECT_EQ(transport->sentControls.back(), RealtimeClientControl::cancel());
    expectClosedAndEnded();
    EXPECT_EQ(errorOf(client->send(QByteArray(2, '\0'))), Code::cancelled);
    EXPECT_EQ(errorOf(client->finishResult()), Code::cancelled);
    // Just the frame from before the cancel; the later one was refused without reaching the
    // transport.
    EXPECT_EQ(transport->sentAudio.size(), 1);
}

TEST_F(StreamingDictationClientTest, CancelWhileFinishingEndsTheWaitWithCancelled)
{
    startStreaming(Mode::smart);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    // Brings the client into the middle of finishing, past organizing but without a final.
    deliver({ organizing() });
    test::runUntilFinished(client->cancel());

    // The waiting finishResult() has to be woken by the cancel, since no further server message
    // will come.
    EXPECT_EQ(errorOf(std::move(finishing)), Code::cancelled);
    EXPECT_EQ(transport->sentControls.back(), RealtimeClientControl::cancel());
    expectClosedAndEnded();
}

TEST_F(StreamingDictationClientTest, CancelAfterTheResultChangesNothing)
{
    startStreaming(Mode::verbatim);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    deliver({ finalResult("kept", RealtimeFinalResultMode::verbatim), ended() });
    EXPECT_EQ(test::runUntilFinished(std::move(finishing)).text, QStringLiteral("kept"));
    // A copy of the whole log, so that even a repeated close or a stray cancel message would show
    // as a difference.
    const auto calls = transport->calls;

    test::runUntilFinished(client->cancel());
    EXPECT_EQ(transport->calls, calls);
    EXPECT_EQ(client->state(), State::ended);
    // The delivered result stands, so a further call is misuse; cancelled here would mean that the
    // late cancel had rewritten the outcome.
    EXPECT_EQ(errorOf(client->finishResult()), Code::invalidState);
}

TEST_F(StreamingDictationClientTest, TheFirstEndingDecidesTheOutcome)
{
    startStreaming(Mode::verbatim);
    QCoro::Task<DictationStreamingResult> finishing = client->finishResult();
    // The server fails the dictation and drops the connection at once; the cancel that
    // follows finds the dictation over.
    deliver({ failed(RealtimeFailureCode::sessionReplaced), ended() });
    // The failure is settled by now but the test has not yet collected it from finishing, so the
    // cancel could still overwrite it if the first outcome were not kept.
    test::runUntilFinished(client->cancel());
    EXPECT_EQ(errorOf(std::move(finishing)), Code::sessionReplaced);
    // With the dictation over there is no session left to tell about the cancel.
    EXPECT_FALSE(sent("send cancel"));
}

} // namespace
} // namespace vantro
