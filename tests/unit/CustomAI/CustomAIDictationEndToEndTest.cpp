// Whole custom dictations through the real engine, router, resolver, stores, client, provider
// service and transport, against loopback TLS servers standing in for the speech-recognition
// and chat providers, into the fake text target.
#include "Dictation/AppCoordinator.h"
#include "Dictation/ContinuousDictationClock.h"
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "CustomAI/CustomAIDictationConnectionRouter.h"
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "CustomAI/CustomAINetworkTransport.h"
#include "CustomAI/CustomAIProviderHosts.h"
#include "CustomAI/CustomAIProviderService.h"
#include "CustomAI/CustomAIWAVBuilder.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Secrets/FakeSecretItemStore.h"
#include "Support/FakeClock.h"

#include "support/CustomAITestTransportPolicy.h"
#include "support/DictationPrinters.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Diagnostics/FakeDiagnosticIncidentRecorder.h"
#include "Domain/FakeDictationAudioCapture.h"
#include "Domain/FakeDictationTargetHandler.h"
#include "Dictation/FakeFinalTextPreparer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntil;
using test::runUntilFinished;

// Runs a dictation from the toggle that starts it to the text handed to the fake target, with only
// the two providers, the microphone, the clock, the target and the text preparer replaced. SetUp
// stores a configuration and two keys, then builds the router that reads them; makeEngine builds
// the coordinator around that router. A test queues server answers first, calls makeEngine,
// toggles, moves the fake clock with advance, and then compares what the servers received with
// what the capture recorded.
class CustomAIDictationEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both servers must be listening before the transport policy is built below, because the
        // policy needs their port numbers. ASSERT ends SetUp here if either cannot listen.
        ASSERT_TRUE(speechServer.listen(authority.serverConfiguration()));
        ASSERT_TRUE(chatServer.listen(authority.serverConfiguration()));

        CustomAIConfiguration document;
        document.isEnabled = true;
        document.asrProfiles.emplace("alibaba-bailian",
            CustomAIASRSelection { CustomAIASRProviderID::alibabaBailian, "fun-asr-flash-2026-06-15", {} });
        document.optimizationProfiles.emplace(
            "kimi", CustomAIOptimizationSelection { CustomAIOptimizationProviderID::kimi, "kimi-k3", {} });
        document.selectedASRProviderID = CustomAIASRProviderID::alibabaBailian;
        document.selectedOptimizationProviderID = CustomAIOptimizationProviderID::kimi;
        // The configuration goes in through its stored, encoded form, so the real store and
        // resolver have to read it back, as they would a saved one.
        defaults->setData(UserDefaultsCustomAIConfigurationStore::currentKey,
            CustomAIConfigurationCoding::encode(document));
        // The account joins category, provider and field with dots and must match the profile
        // above: the speech key belongs to alibaba-bailian, the chat key below to kimi. The two
        // secrets differ so that a test can tell from the Authorization header which key went
        // where.
        keyring->setItem({ CustomAIKeychainSecretStore::service, "asr.alibaba-bailian.api-key" },
            { "label", "text/plain", "sk-speech" });
        keyring->setItem({ CustomAIKeychainSecretStore::service, "optimization.kimi.api-key" },
            { "label", "text/plain", "sk-chat" });

        // Requests keep the provider's real host name, while the port table sends them to the
        // loopback server. The client trusts the test authority that also signs the servers'
        // certificates, so TLS runs in full.
        const auto policy = CustomAITestTransportPolicy::make(
            { CustomAIProviderHosts::alibabaBailian, CustomAIProviderHosts::kimi },
            authority.clientConfiguration(),
            { { CustomAIProviderHosts::alibabaBailian, speechServer.port() },
                { CustomAIProviderHosts::kimi, chatServer.port() } });
        const auto service
            = std::make_shared<CustomAIProviderService>(std::make_shared<CustomAINetworkTransport>(policy));
        // One service object fills both provider roles, speech recognition and text optimisation.
        // The last argument is the cloud route, which these dictations must not take.
        router = std::make_shared<CustomAIDictationConnectionRouter>(
            std::make_shared<CustomAIRuntimeConfigurationResolver>(
                std::make_shared<UserDefaultsCustomAIConfigurationStore>(defaults),
                std::make_shared<CustomAIKeychainSecretStore>(keyring)),
            service, service, [this]() -> QCoro::Task<DictationStreamingSession> {
                // The count is raised before the throw, so a test can see the call even if the
                // engine handles the exception. The unreachable co_return makes the lambda a
                // coroutine: without it the throw would leave the call itself instead of the
                // returned task.
                ++cloudCalls;
                throw std::logic_error("the cloud is not used");
                co_return DictationStreamingSession {};
            });
    }

    void TearDown() override
    {
        // The engine goes first, while the clock, servers and fakes it works with still exist. The
        // turns of the event loop then let work that was already posted run before the fixture is
        // destroyed.
        engine.reset();
        test::runOneTurn();
        test::runOneTurn();
    }

    // Builds the engine in the idle state. A second call replaces the engine: the new one is
    // constructed before the old one is destroyed. Settings in captureOptions must be made before
    // a dictation starts, since the capture factory reads them when it is called.
    void makeEngine(DictationMode mode)
    {
        captureOptions.clock = &clock;
        AppDependencies dependencies {
            [this] {
                // Each capture is kept in captures as well as handed to the engine, so its
                // recorded frames can still be read after the dictation has ended.
                auto capture = std::make_shared<test::FakeDictationAudioCapture>(log, captureOptions);
                captures.push_back(capture);
                return capture;
            },
            [router = router] { return router->connection(); },
            target,
            preparer,
            std::make_shared<ContinuousDictationClock>(clock),
            300s,
        };
        engine = std::make_unique<AppCoordinator>(
            std::move(dependencies), DictationState::idle(), mode, recorder,
            []() -> QCoro::Task<> { co_return; }, [](DictationAvailability) -> QCoro::Task<> { co_return; });
    }

    // Moves the fake clock in steps and turns the event loop three times after each, so that
    // timers and frames that fall due are handled before time goes on. With 2s and 100ms that
    // makes 20 steps. A total that is no multiple of the step is overshot: 250ms in steps of 100ms
    // moves the clock 300ms.
    void advance(std::chrono::milliseconds total, std::chrono::milliseconds step)
    {
        for (auto elapsed = 0ms; elapsed < total; elapsed += step) {
            clock.advance(step);
            for (int turn = 0; turn < 3; ++turn)
                test::runOneTurn();
        }
    }

    // The PCM inside the WAV data URL of a speech-recognition request.
    static QByteArray uploadedWAV(const LoopbackHttpRequest& request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString url = body["input"]["messages"][0]["content"][0]["input_audio"]["data"].toString();
        const QString prefix = QStringLiteral("data:audio/wav;base64,");
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void. A body without this path gives an empty string, which fails here.
        EXPECT_TRUE(url.startsWith(prefix));
        return QByteArray::fromBase64(url.mid(prefix.size()).toLatin1());
    }

    // Joins the frames in the order they were recorded, giving the byte sequence that an upload is
    // compared with.
    static QByteArray recorded(const test::FakeDictationAudioCapture& capture)
    {
        QByteArray pcm;
        for (const QByteArray& frame : capture.recordedFrames())
            pcm += frame;
        return pcm;
    }

    TestCertificateAuthority authority;
    LoopbackHttpServer speechServer;
    LoopbackHttpServer chatServer;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeSecretItemStore> keyring = std::make_shared<FakeSecretItemStore>();
    std::shared_ptr<CustomAIDictationConnectionRouter> router;
    int cloudCalls = 0;

    std::shared_ptr<test::FakeCallLog> log = std::make_shared<test::FakeCallLog>();
    FakeContinuousClock clock;
    test::FakeDictationAudioCapture::Options captureOptions;
    std::vector<std::shared_ptr<test::FakeDictationAudioCapture>> captures;
    std::shared_ptr<test::FakeDictationTargetHandler> target
        = std::make_shared<test::FakeDictationTargetHandler>(log);
    std::shared_ptr<test::FakeFinalTextPreparer> preparer
        = std::make_shared<test::FakeFinalTextPreparer>(log);
    std::shared_ptr<test::FakeDiagnosticIncidentRecorder> recorder
        = std::make_shared<test::FakeDiagnosticIncidentRecorder>();
    // Declared last and therefore destroyed first, before the clock and the fakes that it uses.
    std::unique_ptr<AppCoordinator> engine;
};

TEST_F(CustomAIDictationEndToEndTest, SmartDictationIsTranscribedRefinedAndWritten)
{
    // The spaces around the transcript are deliberate: the chat request checked below must carry
    // it without them.
    speechServer.enqueue(
        LoopbackHttpResponse::status(200).body(R"({"output":{"text":" 今天下午三点开会 "}})"));
    chatServer.enqueue(LoopbackHttpResponse::status(200).body(
        R"({"choices":[{"message":{"content":"今天下午三点开会。"}}]})"));
    makeEngine(DictationMode::smart);
    runUntilFinished(engine->toggle());
    ASSERT_EQ(engine->state(), DictationState::listening({}));
    advance(2s, 100ms);
    // The second toggle stops the recording, and its task ends once the text has been recognised,
    // refined and inserted. The longer bound leaves room for both network calls.
    runUntilFinished(engine->toggle(), 60s);
    ASSERT_EQ(engine->state(), DictationState::completed());

    ASSERT_EQ(target->insertions.size(), 1u);
    EXPECT_EQ(
        target->insertions.front().text, QStringLiteral("今天下午三点开会。!")); // the fake preparer's mark
    EXPECT_EQ(cloudCalls, 0);
    EXPECT_TRUE(recorder->incidents.empty());

    ASSERT_EQ(speechServer.requests().size(), 1);
    const LoopbackHttpRequest& speech = speechServer.requests().front();
    EXPECT_EQ(speech.path(), "/api/v1/services/aigc/multimodal-generation/generation");
    EXPECT_EQ(speech.header("Authorization"), "Bearer sk-speech");
    EXPECT_EQ(speech.header("X-DashScope-SSE"), "disable");
    // Compares the whole file, header included, so a frame that was dropped, doubled or reordered
    // on its way to the upload would show.
    EXPECT_EQ(uploadedWAV(speech), CustomAIWAVBuilder::build(recorded(*captures.front())));

    ASSERT_EQ(chatServer.requests().size(), 1);
    const LoopbackHttpRequest& chat = chatServer.requests().front();
    EXPECT_EQ(chat.path(), "/v1/chat/completions");
    EXPECT_EQ(chat.header("Authorization"), "Bearer sk-chat");
    const QJsonObject body = QJsonDocument::fromJson(chat.body).object();
    EXPECT_EQ(body["model"].toString(), "kimi-k3");
    EXPECT_EQ(body["messages"][1]["content"].toString(), QStringLiteral("今天下午三点开会"));
    EXPECT_FALSE(body["messages"][0]["content"].toString().isEmpty()); // the built-in prompt
}

// A chat provider that answers 500 must not cost the user the dictation: it still completes,
// inserts the raw transcript and records why the refinement was left out. The speech answer here
// nests its text under "sentence", unlike the other tests, so that form is read too.
TEST_F(CustomAIDictationEndToEndTest, FailedRefinementWritesTheTranscript)
{
    speechServer.enqueue(
        LoopbackHttpResponse::status(200).body(R"({"output":{"sentence":{"text":"原话"}}})"));
    chatServer.enqueue(LoopbackHttpResponse::status(500).body("{}"));
    makeEngine(DictationMode::smart);
    runUntilFinished(engine->toggle());
    advance(1s, 100ms);
    runUntilFinished(engine->toggle(), 60s);
    ASSERT_EQ(engine->state(), DictationState::completed());
    ASSERT_EQ(target->insertions.size(), 1u);
    EXPECT_EQ(target->insertions.front().text, QStringLiteral("原话!"));
    EXPECT_EQ(engine->completionTextOptimizationFallbackReason(),
        RealtimeFallbackReason::textOptimizationProviderFailed);
}

TEST_F(CustomAIDictationEndToEndTest, MaximumLengthDictationFinishesWithItsText)
{
    // The engine never forwards more than 300 s of audio, and the client takes all of it: a
    // dictation stopped by the maximum duration (a microphone in real time) or by the audio
    // budget (larger frames) ends with its text, never with the client's audio limit.
    struct Case {
        const char* name;
        qsizetype frameBytes;
        std::chrono::seconds recording;
        // The smallest upload that passes. In the first case it is one frame short of the full
        // budget, 9600000 - 3200 = 9596800, because the time limit may strike before the last
        // frame is in. The second case must fill the budget exactly.
        qsizetype fewestBytes;
    };
    // The budget of 9600000 bytes is 300 s at 32000 bytes a second. Frames of 3200 bytes need 3000
    // to fill it, frames of 6400 bytes only 1500, so the second case gets there in half the time
    // and records for 151 s instead of 301 s.
    for (const Case& c :
        { Case { "maximum duration", 3200, 301s, 9596800 }, Case { "audio budget", 6400, 151s, 9600000 } }) {
        SCOPED_TRACE(c.name);
        speechServer.enqueue(LoopbackHttpResponse::status(200).body(R"({"output":{"text":"五分钟"}})"));
        // Both cases share the fixture, so the insertions and captures of the previous one are
        // cleared. The speech server's requests are left to add up, which is why the newest is
        // read with back() and two are expected at the end.
        target->insertions.clear();
        captures.clear();
        captureOptions.frameBytes = c.frameBytes;
        makeEngine(DictationMode::verbatim);
        runUntilFinished(engine->toggle());
        ASSERT_EQ(engine->state(), DictationState::listening({}));
        advance(c.recording, 1s);
        // There is no second toggle: the engine has to stop by itself, and the test waits for the
        // state that follows.
        ASSERT_TRUE(runUntil([&] { return engine->state() == DictationState::completed(); }, 120s))
            << ::testing::PrintToString(engine->state());
        ASSERT_EQ(target->insertions.size(), 1u);
        EXPECT_EQ(target->insertions.front().text, QStringLiteral("五分钟!"));
        const QByteArray wav = uploadedWAV(speechServer.requests().back());
        // A PCM WAV file starts with a 44-byte header; the rest is audio.
        const qsizetype pcmBytes = wav.size() - 44;
        EXPECT_GE(pcmBytes, c.fewestBytes);
        EXPECT_LE(pcmBytes, 9600000);
        // The upload must be an unbroken beginning of the recording, so audio may be cut at the
        // end but nowhere else.
        EXPECT_EQ(wav.mid(44), recorded(*captures.front()).left(pcmBytes));
    }
    EXPECT_EQ(speechServer.requests().size(), 2);
    // Verbatim mode inserts the transcript without asking the chat provider.
    EXPECT_TRUE(chatServer.requests().isEmpty());
    EXPECT_TRUE(recorder->incidents.empty());
}

} // namespace
} // namespace vantro
