/*
 * Runs the AppCoordinator engine against the streaming client at two depths. The first suite puts
 * a fake transport under the client, ends a dictation from the server side and checks the state
 * and callbacks of the engine. The second goes through the session factory and a loopback
 * WebSocket server with a test certificate, from the first toggle to the inserted text. In both,
 * the microphone, the target, the text preparer and the clock are fakes, and the tests turn the
 * event loop until an expected condition holds. The order of steps matters: server answers are
 * queued before the engine is toggled, and the capture exists only after the engine has asked for
 * it.
 */
#include "Dictation/AppCoordinator.h"
#include "Dictation/ContinuousDictationClock.h"
#include "Product/CloudDictationSessionFactory.h"
#include "Streaming/StreamingDictationClient.h"
#include "Support/FakeClock.h"
#include "support/DictationPrinters.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Diagnostics/FakeDiagnosticIncidentRecorder.h"
#include "Domain/FakeDictationAccessTokenProvider.h"
#include "Domain/FakeDictationAudioCapture.h"
#include "Domain/FakeDictationTargetHandler.h"
#include "Dictation/FakeFinalTextPreparer.h"
#include "Streaming/FakeRealtimeDictationTransport.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <QUuid>

// The dictation engine driving the cloud client: what the server says about a dictation
// reaches the engine as that failure, not as a misuse of the client; and whole dictations
// through the session factory, the client and the transport against a loopback server.

namespace vantro {
namespace {

using test::FakeRealtimeDictationTransport;

// One server failure and its full effect on the engine: the final state and which of the two
// callbacks run.
struct ServerFailureCase {
    const char* name;
    RealtimeFailureCode code;
    DictationState expectedState;
    int expectedQuotaCalls;
    // Lists the values in call order. An empty list means that the callback must not run at all.
    std::vector<DictationAvailability> expectedAuthenticationCalls;
};

void PrintTo(const ServerFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// Wires a real engine and a real StreamingDictationClient to fakes. Both callbacks record their
// calls, so a test can also prove that one was not made.
class StreamingDictationClientEngineTest : public ::testing::TestWithParam<ServerFailureCase> {
protected:
    void SetUp() override
    {
        AppDependencies dependencies {
            [this] {
                // Runs when the engine asks for a capture, not during SetUp. Until then `capture`
                // is null, so a test must start a dictation before it pushes frames.
                capture = std::make_shared<test::FakeDictationAudioCapture>(
                    log, test::FakeDictationAudioCapture::Options {});
                return capture;
            },
            [this]() -> QCoro::Task<DictationStreamingSession> { return makeSession(transport); },
            target,
            preparer,
            std::make_shared<ContinuousDictationClock>(clock),
            std::chrono::seconds(300),
        };
        // The engine starts idle and in verbatim mode, which needs no text optimization prompt.
        engine = std::make_unique<AppCoordinator>(
            std::move(dependencies), DictationState::idle(), DictationMode::verbatim, recorder,
            [this]() -> QCoro::Task<> {
                ++quotaCalls;
                co_return;
            },
            [this](DictationAvailability availability) -> QCoro::Task<> {
                authenticationCalls.push_back(availability);
                co_return;
            });
    }

    void TearDown() override
    {
        // The engine goes first, while the fakes it uses still exist. The two turns of the event
        // loop then let work that was already queued run before the fixture is destroyed.
        engine.reset();
        test::runOneTurn();
        test::runOneTurn();
    }

    // Takes the transport by value so that the coroutine frame holds its own reference. The lambda
    // that calls it is no coroutine; it just passes the task on.
    static QCoro::Task<DictationStreamingSession> makeSession(
        std::shared_ptr<FakeRealtimeDictationTransport> transport)
    {
        co_return DictationStreamingSession { StreamingDictationClient::create(transport, {}),
            QStringLiteral("tok-1"), DictationBackend::vantroCloud };
    }

    // Must be declared before `target` and `preparer`, whose initializers pass it on. Members are
    // initialized in declaration order.
    std::shared_ptr<test::FakeCallLog> log = std::make_shared<test::FakeCallLog>();
    FakeContinuousClock clock;
    std::shared_ptr<test::FakeDictationTargetHandler> target
        = std::make_shared<test::FakeDictationTargetHandler>(log);
    std::shared_ptr<test::FakeFinalTextPreparer> preparer
        = std::make_shared<test::FakeFinalTextPreparer>(log);
    std::shared_ptr<test::FakeDiagnosticIncidentRecorder> recorder
        = std::make_shared<test::FakeDiagnosticIncidentRecorder>();
    // Shared between the client and the test: the client sends through it, and the test plays the
    // server on the other side.
    std::shared_ptr<FakeRealtimeDictationTransport> transport
        = std::make_shared<FakeRealtimeDictationTransport>();
    std::shared_ptr<test::FakeDictationAudioCapture> capture;
    int quotaCalls = 0;
    std::vector<DictationAvailability> authenticationCalls;
    // Declared last, so it would be destroyed before the fakes even without the reset in TearDown.
    std::unique_ptr<AppCoordinator> engine;
};

TEST_P(StreamingDictationClientEngineTest, AFailureWhileRecordingReachesTheEngineAsItself)
{
    const ServerFailureCase& c = GetParam();
    // Queued before the toggle, because the start finishes only once the server has acknowledged
    // the session.
    transport->serverSends({ RealtimeServerControl::Started { QUuid::createUuid() } });
    test::runUntilFinished(engine->toggle());
    ASSERT_EQ(engine->state(), DictationState::listening({}));

    capture->stream().push(test::FakeDictationAudioCapture::makeFrame(0, 3200));
    // Waits until the first frame has really gone out. This fixes the count at 1, which the end of
    // the test compares against.
    ASSERT_TRUE(test::runUntil([&] { return transport->sentAudio.size() == 1; }));

    // The server ends the dictation while the user still speaks; the engine learns of it
    // with its next frame.
    transport->serverSends({ RealtimeServerControl::Failed { c.code } });
    // The server sends its reason first and then ends the session, so the client has to keep the
    // failure past the end message.
    transport->serverSends({ RealtimeServerControl::Ended {} });
    // The second frame must come after the close. Pushed earlier, it could still be sent and would
    // upset the count of sent frames below.
    ASSERT_TRUE(test::runUntil([&] { return !transport->isOpen(); }));
    capture->stream().push(test::FakeDictationAudioCapture::makeFrame(1, 3200));

    // Waits on the exact state, so an engine that ends in a different failure runs into the time
    // limit here.
    ASSERT_TRUE(test::runUntil([&] { return engine->state() == c.expectedState; }));
    EXPECT_EQ(quotaCalls, c.expectedQuotaCalls);
    EXPECT_EQ(authenticationCalls, c.expectedAuthenticationCalls);
    EXPECT_TRUE(recorder->incidents.empty()) << "no protocol-violation incident";
    // Still just the first frame: the one pushed after the close told the engine about the failure
    // but was not sent.
    EXPECT_EQ(transport->sentAudio.size(), 1);
    EXPECT_TRUE(target->insertions.empty());
}

// Two kinds of outcome. An exhausted quota and too many requests lead to a failed state, and of
// these just the quota case runs the quota callback. The three session and account codes make
// dictation unavailable and pass the same availability to the authentication callback.
INSTANTIATE_TEST_SUITE_P(Failures, StreamingDictationClientEngineTest,
    ::testing::Values(ServerFailureCase { "QuotaExhausted", RealtimeFailureCode::billingQuotaExhausted,
                          DictationState::failed(DictationFailure::billingQuotaExhausted), 1, {} },
        ServerFailureCase { "TooManyRequests", RealtimeFailureCode::tooManyRequests,
            DictationState::failed(DictationFailure::tooManyRequests), 0, {} },
        ServerFailureCase { "SessionExpired", RealtimeFailureCode::sessionExpired,
            DictationState::unavailable(DictationAvailability::sessionExpired), 0,
            { DictationAvailability::sessionExpired } },
        ServerFailureCase { "SessionReplaced", RealtimeFailureCode::sessionReplaced,
            DictationState::unavailable(DictationAvailability::sessionReplaced), 0,
            { DictationAvailability::sessionReplaced } },
        ServerFailureCase { "AccountDisabled", RealtimeFailureCode::accountDisabled,
            DictationState::unavailable(DictationAvailability::accountDisabled), 0,
            { DictationAvailability::accountDisabled } }),
    [](const auto& info) { return std::string(info.param.name); });

// --- the whole cloud path against a loopback realtime server --------------------------

bool isStart(const LoopbackWebSocketMessage& message)
{
    // Looks for a fragment because the start message also carries audio settings and, in smart
    // mode, a prompt. The match relies on the compact JSON of the encoder, without a space after
    // the colon.
    return message.isText() && message.text.contains(QStringLiteral(R"("type":"session.start")"));
}
bool isFinish(const LoopbackWebSocketMessage& message)
{
    // This message has no other fields, so the whole text can be compared.
    return message.isText() && message.text == QStringLiteral(R"({"type":"session.finish"})");
}

struct EndToEndCase {
    const char* name;
    DictationMode mode;
    // The fragment of JSON that the start message must contain for this mode.
    const char* expectedStartMode;
    QStringList resultMessages; // what the server answers to "session.finish"
    // Not the bare server text: each case expects an added "!", so text inserted without the
    // preparation step would not match.
    QString expectedInsertion;
    std::optional<RealtimeFallbackReason> expectedFallbackReason;
};

void PrintTo(const EndToEndCase& c, std::ostream* out)
{
    *out << c.name;
}

// The members are public because dictateThroughTheService, a free function, works on them.
class CloudDictationEndToEndTest : public ::testing::TestWithParam<EndToEndCase> {
public:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test waits for a server
        // that never came up.
        ASSERT_TRUE(server.listen(authority.serverConfiguration()));
        ProductConfiguration configuration;
        // Read after listen has succeeded, when the address of the server is settled.
        configuration.realtimeBaseURL = server.url();
        // The space and the newline are deliberate. The server must later see the header "Bearer
        // tok-1", so the token has to be trimmed on the way.
        provider->token = QStringLiteral(" tok-1\n");
        auto factory = std::make_shared<CloudDictationSessionFactory>(
            configuration, provider, authority.clientConfiguration(), [] {
                return TextOptimizationPrompt { QStringLiteral("v5"), QStringLiteral("abc123"), 9,
                    QStringLiteral("整理/文本") };
            });
        // Unlike the suite above, sessions come from the real factory. Its lambda holds a shared
        // pointer, which keeps the factory alive as long as the engine can ask for a session.
        AppDependencies dependencies {
            [this] {
                capture = std::make_shared<test::FakeDictationAudioCapture>(
                    log, test::FakeDictationAudioCapture::Options {});
                return capture;
            },
            [factory] { return factory->makeSession(); },
            target,
            preparer,
            std::make_shared<ContinuousDictationClock>(clock),
            std::chrono::seconds(300),
        };
        // The callbacks do nothing, since these tests check states, insertions and traffic
        // instead.
        engine = std::make_unique<AppCoordinator>(
            std::move(dependencies), DictationState::idle(), GetParam().mode, recorder,
            []() -> QCoro::Task<> { co_return; }, [](DictationAvailability) -> QCoro::Task<> { co_return; });
    }

    void TearDown() override
    {
        // As in the first suite, the engine is destroyed before the fakes and the server, and
        // queued work gets two turns to finish.
        engine.reset();
        test::runOneTurn();
        test::runOneTurn();
    }

    // Declared before the server, which uses its certificate configuration, and therefore
    // destroyed after it.
    TestCertificateAuthority authority;
    LoopbackWebSocketServer server;
    std::shared_ptr<test::FakeDictationAccessTokenProvider> provider
        = std::make_shared<test::FakeDictationAccessTokenProvider>();
    std::shared_ptr<test::FakeCallLog> log = std::make_shared<test::FakeCallLog>();
    FakeContinuousClock clock;
    std::shared_ptr<test::FakeDictationTargetHandler> target
        = std::make_shared<test::FakeDictationTargetHandler>(log);
    std::shared_ptr<test::FakeFinalTextPreparer> preparer
        = std::make_shared<test::FakeFinalTextPreparer>(log);
    std::shared_ptr<test::FakeDiagnosticIncidentRecorder> recorder
        = std::make_shared<test::FakeDiagnosticIncidentRecorder>();
    std::shared_ptr<test::FakeDictationAudioCapture> capture;
    std::unique_ptr<AppCoordinator> engine;
};

// The server's side of one whole dictation of `c`.
LoopbackWebSocketScript dictationScript(const EndToEndCase& c)
{
    LoopbackWebSocketScript script;
    // The steps run in order, each wait holding back what follows. The partial is sent once the
    // first binary message has arrived, and the results not before the finish message, so the
    // client cannot receive a final text while it is still recording.
    script.waitForMessage(isStart)
        .sendText(R"({"type":"session.started","requestId":")"
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + R"("})")
        // Once audio flows, a partial whose text is built from the network, on the heap.
        .waitForMessage([](const LoopbackWebSocketMessage& message) { return !message.isText(); })
        .sendText(QStringLiteral(R"({"type":"transcript.partial","text":"你好，正在听"})"))
        .waitForMessage(isFinish);
    for (const QString& message : c.resultMessages)
        script.sendText(message);
    return script;
}

// Dictates three frames through connection number `sessionIndex` of the server and checks
// what reached the target and the server.
void dictateThroughTheService(const EndToEndCase& c, CloudDictationEndToEndTest& t, qsizetype sessionIndex)
{
    // The first toggle starts the dictation; its task finishes when the engine is listening or has
    // failed.
    test::runUntilFinished(t.engine->toggle());
    ASSERT_EQ(t.engine->state(), DictationState::listening({}));
    for (int i = 0; i < 3; ++i)
        t.capture->stream().push(test::FakeDictationAudioCapture::makeFrame(i, 3200));
    // The partial text in the state proves that audio reached the server and that an answer came
    // back through the client.
    ASSERT_TRUE(test::runUntil([&] {
        return t.engine->state()
            == DictationState::listening(TranscriptSnapshot { QStringLiteral("你好，正在听") });
    }));
    LoopbackWebSocketSession* session
        = test::runUntilFinished(t.server.waitForSession(sessionIndex, test::defaultBound));
    ASSERT_NE(session, nullptr);
    // Four messages are the start and three frames. Waiting for them before the second toggle
    // makes sure that the frames have arrived while recording was still going on.
    ASSERT_TRUE(test::runUntil([&] { return session->received().size() == 4; }));

    // The second toggle stops the recording and waits for the final text. Its limit of ten seconds
    // is set explicitly, as this step covers the finish, the results and the insertion.
    test::runUntilFinished(t.engine->toggle(), std::chrono::milliseconds(10000));
    EXPECT_EQ(t.engine->state(), DictationState::completed());
    // Fatal, because the next line reads element 0. The count of one also holds after an earlier
    // failed dictation in the same test, as that one inserts nothing.
    ASSERT_EQ(t.target->insertions.size(), 1u);
    EXPECT_EQ(t.target->insertions[0].text, c.expectedInsertion);
    EXPECT_EQ(t.engine->completionTextOptimizationFallbackReason(), c.expectedFallbackReason);
    EXPECT_TRUE(t.recorder->incidents.empty());

    EXPECT_EQ(session->upgradeRequest().header("Authorization"), "Bearer tok-1");
    const QList<LoopbackWebSocketMessage>& received = session->received();
    // Exactly start, three frames and finish. A repeated or additional message, such as a cancel
    // after success, would fail here.
    ASSERT_EQ(received.size(), 5);
    EXPECT_TRUE(received[0].text.contains(QString::fromLatin1(c.expectedStartMode)));
    // Index 0 is the start message, so frame i is found at 1 + i. This checks the order of the
    // audio as well as its bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(received[1 + i],
            LoopbackWebSocketMessage::makeBinary(test::FakeDictationAudioCapture::makeFrame(i, 3200)));
    EXPECT_TRUE(isFinish(received[4]));
    // The close arrives through the event loop, perhaps after the engine has completed, so the
    // close code may be read only after this wait.
    ASSERT_TRUE(test::runUntil([&] { return !session->isConnected(); }));
    EXPECT_EQ(session->closeCode(), QWebSocketProtocol::CloseCodeNormal);
}

TEST_P(CloudDictationEndToEndTest, DictatesThroughTheRealtimeServiceIntoTheTarget)
{
    // The script must be queued before the helper toggles the engine and opens the connection.
    server.enqueue(dictationScript(GetParam()));
    dictateThroughTheService(GetParam(), *this, 0);
}

TEST_P(
    CloudDictationEndToEndTest, AServiceThatNeverAcknowledgesFailsAtTheStartDeadlineAndTheNextDictationWorks)
{
    const EndToEndCase& c = GetParam();
    // The first connection reads the start message and never answers it; it stays open and
    // answers pings, so nothing but the deadline ends the wait.
    server.enqueue(LoopbackWebSocketScript {});
    // Scripts are used in the order of the connections: the silent one first, this one for the
    // second dictation.
    server.enqueue(dictationScript(c));

    // The task is kept rather than run to its end, since the start cannot finish until the test
    // moves the clock.
    QCoro::Task<> starting = engine->toggle();
    LoopbackWebSocketSession* silent = test::runUntilFinished(server.waitForSession(0, test::defaultBound));
    ASSERT_NE(silent, nullptr);
    // Waits until the start message has arrived, so that the connection is known to work and the
    // acknowledgement is all that is missing.
    ASSERT_TRUE(test::runUntil([&] { return silent->received().size() == 1; }));
    EXPECT_TRUE(isStart(silent->received()[0]));
    EXPECT_EQ(engine->state(), DictationState::starting());

    // The deadline runs on the engine's clock, from the start of the capture.
    clock.advance(AppCoordinator::streamStartTimeout);
    // Running the task to its end lets the engine act on the passed deadline before the state is
    // checked.
    test::runUntilFinished(std::move(starting));
    EXPECT_EQ(engine->state(), DictationState::failed(DictationFailure::serviceUnavailable));
    EXPECT_EQ(log->count("capture.cancel"), 1u) << "the microphone is closed";
    EXPECT_TRUE(recorder->incidents.empty());
    // The connection is given up: the service is told, and it is closed normally.
    ASSERT_TRUE(test::runUntil([&] { return !silent->isConnected(); }));
    EXPECT_EQ(silent->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // Fatal because of the index below. The two messages are the start and the cancel; no audio
    // was sent, as the session never began.
    ASSERT_EQ(silent->received().size(), 2);
    EXPECT_EQ(silent->received()[1].text, QStringLiteral(R"({"type":"session.cancel"})"));

    // The same engine dictates again over connection 1. Its toggle makes a new capture, which
    // replaces the cancelled one in the fixture before frames are pushed.
    dictateThroughTheService(c, *this, 1);
}

// Both tests above run with each of these rows, and each list of results closes with
// "session.ended". In the fallback row the service gives up on organizing and returns the verbatim
// text: the dictation still completes and inserts it, and the reason is reported beside the result
// instead of as a failure.
INSTANTIATE_TEST_SUITE_P(Modes, CloudDictationEndToEndTest,
    ::testing::Values(
        EndToEndCase { "Smart", DictationMode::smart, R"("mode":"smart")",
            { QStringLiteral(R"({"type":"transcript.organizing"})"),
                QStringLiteral(R"({"type":"transcript.final","text":"你好。","resultMode":"smart"})"),
                QStringLiteral(R"({"type":"session.ended"})") },
            QStringLiteral("你好。!"), std::nullopt },
        EndToEndCase { "SmartFallback", DictationMode::smart, R"("mode":"smart")",
            { QStringLiteral(R"({"type":"transcript.organizing"})"),
                QStringLiteral(R"({"type":"transcript.final","text":"你好","resultMode":"verbatim_fallback",)"
                               R"("fallbackReason":"text_optimization_provider_failed"})"),
                QStringLiteral(R"({"type":"session.ended"})") },
            QStringLiteral("你好!"), RealtimeFallbackReason::textOptimizationProviderFailed },
        EndToEndCase { "Verbatim", DictationMode::verbatim, R"("mode":"verbatim")",
            { QStringLiteral(R"({"type":"transcript.final","text":"你好 世界","resultMode":"verbatim"})"),
                QStringLiteral(R"({"type":"session.ended"})") },
            QStringLiteral("你好 世界!"), std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
