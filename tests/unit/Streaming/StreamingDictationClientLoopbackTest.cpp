/*
 * Plays one dictation per table row: the row's script tells the server which client message to
 * wait for and what to answer, and the row's drive tells the test what to do once the client has
 * started. The test then checks the result or error code, the client's final state, and the
 * server's own view of the session. The script has to be queued before the client connects. A
 * separate test cancels while the upgrade request is still unanswered, so there is no server
 * session to inspect and the checks look at its absence instead.
 */
#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/StreamingDictationClient.h"
#include "support/EventLoop.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/StreamingPrinters.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <optional>

// The cloud client over the real transport against a loopback TLS server: however a
// dictation ends, the server sees the connection closed with code 1000.

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = RealtimeDictationError::Code;
using Message = LoopbackWebSocketMessage;
using Mode = RealtimeSessionMode;
using State = StreamingDictationClientState;

QString started()
{
    // The id is random on each call. QUuid::toString() adds curly braces by default, and these
    // would land inside the JSON string.
    return R"({"type":"session.started","requestId":")" + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + R"("})";
}

bool isStart(const Message& message)
{
    // A substring is enough because the start message carries further fields, such as the prompt.
    return message.isText() && message.text.contains(QStringLiteral(R"("type":"session.start")"));
}
bool isFinish(const Message& message)
{
    // Compared as a whole, so an extra field in the finish message would leave the script waiting.
    return message.isText() && message.text == QStringLiteral(R"({"type":"session.finish"})");
}
bool isAudio(const Message& message)
{
    return !message.isText();
}

bool isStartWithPrompt(const Message& message)
{
    // The slash of testPrompt()'s content is expected in its escaped JSON form, while the Chinese
    // characters must arrive unescaped. In the raw string the backslash is literal.
    return isStart(message) && message.text.contains(QStringLiteral(R"("content":"整理\/文本")"));
}

// The server's side of every dictation that gets going: it answers the start message (the
// first that `start` matches) with "session.started"; the row's script goes on from there.
LoopbackWebSocketScript afterStart(LoopbackWebSocketScript::Matcher start = isStart)
{
    return LoopbackWebSocketScript().waitForMessage(std::move(start)).sendText(started());
}

TextOptimizationPrompt testPrompt()
{
    return { QStringLiteral("v5"), QStringLiteral("abc123"), 9, QStringLiteral("整理/文本") };
}

enum class Drive {
    finish, // send a frame, then finishResult()
    cancel, // send a frame, then cancel()
    sendAfterTheServerEnded, // send a frame, wait for the server to end the dictation, send again
    startOnly, // the start itself fails
};

struct EndingCase {
    const char* name;
    Mode mode;
    // A factory, so the script and its random session id are built inside the running test and not
    // while the table is set up.
    std::function<LoopbackWebSocketScript()> script;
    Drive drive;
    std::optional<Code> expectedError; // nothing: the dictation succeeds
    // Read by the finish drive alone, when a result arrives instead of an error.
    std::optional<QString> expectedText;
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Discards the task's value and turns a RealtimeDictationError into its code. Any other exception
// passes through and fails the test.
template <typename T> std::optional<Code> errorOf(QCoro::Task<T> task)
{
    try {
        test::runUntilFinished(std::move(task));
    } catch (const RealtimeDictationError& error) {
        return error.code();
    }
    return std::nullopt;
}

class StreamingDictationClientLoopbackTest : public ::testing::TestWithParam<EndingCase> {
protected:
    // A fatal failure in SetUp() keeps GoogleTest from running the test body, so no client starts
    // without a listening server.
    void SetUp() override { ASSERT_TRUE(server.listen(authority.serverConfiguration())); }

    TestCertificateAuthority authority;
    LoopbackWebSocketServer server;
    QStringList partials;
    int organizingCalls = 0;

    // The text is taken by value so that it lives in the coroutine frame and not in the caller.
    QCoro::Task<> recordPartial(QString text)
    {
        partials.append(text);
        co_return;
    }
    QCoro::Task<> recordOrganizing()
    {
        ++organizingCalls;
        co_return;
    }
};

TEST_P(StreamingDictationClientLoopbackTest, ClosesTheConnectionWithCode1000)
{
    const EndingCase& c = GetParam();
    // Queued before the client connects, so the script is ready when the session opens.
    server.enqueue(c.script());
    // The test keeps its own reference, since it asks the transport for its state after the client
    // has ended.
    auto transport
        = std::make_shared<HalvoraneWebSocketTransport>(server.url(), authority.clientConfiguration());
    auto client = StreamingDictationClient::create(transport, [] { return testPrompt(); });

    QCoro::Task<> starting = client->start(
        QStringLiteral("tok-1"), c.mode, [this](QString text) { return recordPartial(std::move(text)); },
        [this] { return recordOrganizing(); });
    if (c.drive == Drive::startOnly) {
        // Here the start itself must throw, so no audio, finish or cancel follows.
        EXPECT_EQ(errorOf(std::move(starting)), c.expectedError);
    } else {
        test::runUntilFinished(std::move(starting));
        // One frame goes out before the drive takes over; scripts that wait for isAudio depend on
        // it.
        test::runUntilFinished(client->send(QByteArray(3200, '\x01')));
        switch (c.drive) {
        case Drive::finish:
            // Both outcomes are checked against the same row. An error in a row that expects
            // success compares a code with an empty optional and fails, and a result in a row that
            // expects an error fails on the first check.
            try {
                const DictationStreamingResult result = test::runUntilFinished(client->finishResult());
                EXPECT_FALSE(c.expectedError);
                EXPECT_EQ(result.text, c.expectedText);
            } catch (const RealtimeDictationError& error) {
                EXPECT_EQ(error.code(), c.expectedError);
            }
            break;
        case Drive::cancel:
            test::runUntilFinished(client->cancel());
            break;
        case Drive::sendAfterTheServerEnded:
            // Until the client has ended, a frame could still go out normally, so the second send
            // must wait to see the recorded error.
            test::runUntil([&] { return client->state() == State::ended; });
            EXPECT_EQ(errorOf(client->send(QByteArray(3200, '\x02'))), c.expectedError);
            break;
        // Handled before the switch; listed so that the switch names each Drive value.
        case Drive::startOnly:
            break;
        }
    }
    EXPECT_EQ(client->state(), State::ended);
    EXPECT_FALSE(transport->isConnected());

    LoopbackWebSocketSession* session = test::runUntilFinished(server.waitForSession(0, test::defaultBound));
    ASSERT_NE(session, nullptr);
    // The server learns of the close through the event loop, so its close code can be read only
    // after this wait.
    ASSERT_TRUE(test::runUntil([&] { return !session->isConnected(); }));
    EXPECT_EQ(session->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // The token given to start() must reach the server in the upgrade request, not in a later
    // message.
    EXPECT_EQ(session->upgradeRequest().header("Authorization"), "Bearer tok-1");
    if (c.drive == Drive::cancel) {
        // Being the last message received, the cancel must not be followed by audio or a finish.
        EXPECT_EQ(
            session->received().back(), Message::makeText(QStringLiteral(R"({"type":"session.cancel"})")));
    }
}

// The last argument turns the row names into test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Endings, StreamingDictationClientLoopbackTest,
    ::testing::Values(
        EndingCase { "Verbatim", Mode::verbatim,
            [] {
                // The final text alone does not complete finishResult(); the closing
                // "session.ended" does.
                return afterStart()
                    .waitForMessage(isFinish)
                    .sendText(R"({"type":"transcript.final","text":"一二三","resultMode":"verbatim"})")
                    .sendText(R"({"type":"session.ended"})");
            },
            Drive::finish, std::nullopt, QStringLiteral("一二三") },
        EndingCase { "SmartOrganized", Mode::smart,
            [] {
                // With the stricter matcher the script stalls unless the start message carries the
                // prompt.
                return afterStart(isStartWithPrompt)
                    .sendText(R"({"type":"transcript.partial","text":"yi"})")
                    .waitForMessage(isFinish)
                    .sendText(R"({"type":"transcript.organizing"})")
                    .sendText(R"({"type":"transcript.final","text":"一。","resultMode":"smart"})")
                    .sendText(R"({"type":"session.ended"})");
            },
            Drive::finish, std::nullopt, QStringLiteral("一。") },
        EndingCase { "ServerFailsWhileRecording", Mode::verbatim,
            [] {
                return afterStart()
                    .waitForMessage(isAudio)
                    .sendText(R"({"type":"session.failed","code":"BILLING_QUOTA_EXHAUSTED"})")
                    .sendText(R"({"type":"session.ended"})");
            },
            Drive::sendAfterTheServerEnded, Code::billingQuotaExhausted, std::nullopt },
        EndingCase { "ServerFailsWhileFinishing", Mode::dictation,
            [] {
                return afterStart()
                    .waitForMessage(isFinish)
                    .sendText(R"({"type":"session.failed","code":"FINAL_TIMEOUT"})")
                    .sendText(R"({"type":"session.ended"})");
            },
            Drive::finish, Code::finalTimeout, std::nullopt },
        EndingCase { "FinalBeforeFinish", Mode::verbatim,
            [] {
                // No "session.ended" follows, so the client has to end the dictation itself on the
                // misplaced final.
                return afterStart().waitForMessage(isAudio).sendText(
                    R"({"type":"transcript.final","text":"early","resultMode":"verbatim"})");
            },
            Drive::sendAfterTheServerEnded, Code::protocolViolation, std::nullopt },
        EndingCase { "BinaryFromTheServer", Mode::verbatim,
            [] { return afterStart().waitForMessage(isAudio).sendBinary(QByteArray(4, '\0')); },
            Drive::sendAfterTheServerEnded, Code::protocolViolation, std::nullopt },
        EndingCase { "UnreadableMessage", Mode::verbatim,
            [] {
                // The capital V is the point: "Verbatim" is not the "verbatim" of the first row,
                // so the message cannot be read.
                return afterStart().waitForMessage(isFinish).sendText(
                    R"({"type":"transcript.final","text":"x","resultMode":"Verbatim"})");
            },
            Drive::finish, Code::protocolViolation, std::nullopt },
        EndingCase { "CancelledWhileRecording", Mode::verbatim, [] { return afterStart(); }, Drive::cancel,
            std::nullopt, std::nullopt },
        EndingCase { "StartRefused", Mode::verbatim,
            [] {
                // Built without afterStart(), because the failure takes the place of
                // "session.started".
                return LoopbackWebSocketScript().waitForMessage(isStart).sendText(
                    R"({"type":"session.failed","code":"ACCOUNT_DISABLED"})");
            },
            Drive::startOnly, Code::accountDisabled, std::nullopt },
        EndingCase { "StartAnsweredOutOfOrder", Mode::dictation,
            [] {
                return LoopbackWebSocketScript().waitForMessage(isStart).sendText(
                    R"({"type":"transcript.partial","text":"x"})");
            },
            Drive::startOnly, Code::protocolViolation, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamingDictationClientLoopbackCancelTest, ACancelDuringTheHandshakeLeavesNoConnection)
{
    TestCertificateAuthority authority;
    LoopbackWebSocketServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    // The server would accept the upgrade only after the cancel.
    server.rejectNextUpgrade(LoopbackHttpResponse::status(503).delayBefore(3s));
    auto transport
        = std::make_shared<HalvoraneWebSocketTransport>(server.url(), authority.clientConfiguration());
    auto client = StreamingDictationClient::create(transport, [] { return testPrompt(); });

    QCoro::Task<> starting = client->start(
        QStringLiteral("tok-1"), Mode::verbatim, [](QString) -> QCoro::Task<> { co_return; },
        []() -> QCoro::Task<> { co_return; });
    // Seeing the request at the server proves that the cancel falls inside the handshake and not
    // before the connection attempt.
    ASSERT_TRUE(test::runUntil([&] { return server.upgradeRequests().size() == 1; }));
    EXPECT_EQ(client->state(), State::starting);

    test::runUntilFinished(client->cancel());
    // The start that was still waiting must report the cancel, not the delayed 503.
    EXPECT_EQ(errorOf(std::move(starting)), Code::cancelled);
    EXPECT_EQ(client->state(), State::ended);
    EXPECT_FALSE(transport->isConnected());
    EXPECT_TRUE(server.sessions().isEmpty());
}

} // namespace
} // namespace vantro
