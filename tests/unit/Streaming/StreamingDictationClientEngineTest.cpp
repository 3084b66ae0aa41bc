#include "App/AppCoordinator.h"
#include "App/ContinuousDictationClock.h"
#include "Streaming/StreamingDictationClient.h"
#include "Support/FakeClock.h"
#include "support/DictationPrinters.h"
#include "support/EventLoop.h"
#include "support/FakeCallLog.h"
#include "support/FakeDiagnosticIncidentRecorder.h"
#include "support/FakeDictationAudioCapture.h"
#include "support/FakeDictationTargetHandler.h"
#include "support/FakeFinalTextPreparer.h"
#include "support/FakeRealtimeDictationTransport.h"

#include <gtest/gtest.h>

#include <QUuid>

// The dictation engine driving the cloud client: what the server says about a dictation
// reaches the engine as that failure, not as a misuse of the client.

namespace vantro {
namespace {

using test::FakeRealtimeDictationTransport;

struct ServerFailureCase {
    const char* name;
    RealtimeFailureCode code;
    DictationState expectedState;
    int expectedQuotaCalls;
    std::vector<DictationAvailability> expectedAuthenticationCalls;
};

void PrintTo(const ServerFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamingDictationClientEngineTest : public ::testing::TestWithParam<ServerFailureCase> {
protected:
    void SetUp() override
    {
        AppDependencies dependencies {
            [this] {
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
        engine.reset();
        test::runOneTurn();
        test::runOneTurn();
    }

    static QCoro::Task<DictationStreamingSession> makeSession(
        std::shared_ptr<FakeRealtimeDictationTransport> transport)
    {
        co_return DictationStreamingSession { StreamingDictationClient::create(transport, {}),
            QStringLiteral("tok-1"), DictationBackend::vantroCloud };
    }

    std::shared_ptr<test::FakeCallLog> log = std::make_shared<test::FakeCallLog>();
    FakeContinuousClock clock;
    std::shared_ptr<test::FakeDictationTargetHandler> target
        = std::make_shared<test::FakeDictationTargetHandler>(log);
    std::shared_ptr<test::FakeFinalTextPreparer> preparer
        = std::make_shared<test::FakeFinalTextPreparer>(log);
    std::shared_ptr<test::FakeDiagnosticIncidentRecorder> recorder
        = std::make_shared<test::FakeDiagnosticIncidentRecorder>();
    std::shared_ptr<FakeRealtimeDictationTransport> transport
        = std::make_shared<FakeRealtimeDictationTransport>();
    std::shared_ptr<test::FakeDictationAudioCapture> capture;
    int quotaCalls = 0;
    std::vector<DictationAvailability> authenticationCalls;
    std::unique_ptr<AppCoordinator> engine;
};

TEST_P(StreamingDictationClientEngineTest, AFailureWhileRecordingReachesTheEngineAsItself)
{
    const ServerFailureCase& c = GetParam();
    transport->serverSends({ RealtimeServerControl::Started { QUuid::createUuid() } });
    test::runUntilFinished(engine->toggle());
    ASSERT_EQ(engine->state(), DictationState::listening({}));

    capture->stream().push(test::FakeDictationAudioCapture::makeFrame(0, 3200));
    ASSERT_TRUE(test::runUntil([&] { return transport->sentAudio.size() == 1; }));

    // The server ends the dictation while the user still speaks; the engine learns of it
    // with its next frame.
    transport->serverSends({ RealtimeServerControl::Failed { c.code } });
    transport->serverSends({ RealtimeServerControl::Ended {} });
    ASSERT_TRUE(test::runUntil([&] { return !transport->isOpen(); }));
    capture->stream().push(test::FakeDictationAudioCapture::makeFrame(1, 3200));

    ASSERT_TRUE(test::runUntil([&] { return engine->state() == c.expectedState; }));
    EXPECT_EQ(quotaCalls, c.expectedQuotaCalls);
    EXPECT_EQ(authenticationCalls, c.expectedAuthenticationCalls);
    EXPECT_TRUE(recorder->incidents.empty()) << "no protocol-violation incident";
    EXPECT_EQ(transport->sentAudio.size(), 1);
    EXPECT_TRUE(target->insertions.empty());
}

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

} // namespace
} // namespace vantro
