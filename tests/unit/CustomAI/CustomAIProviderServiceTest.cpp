// The provider service over a scripted transport: which request each provider gets, the
// answer cap it asks for, and that every failure passes through unchanged. The recording in
// a request body is zeroed once the exchange ends, over the scripted transport and over the
// network transport to a loopback TLS server.
#include "CustomAI/CustomAIProviderService.h"
#include "API/NetworkTransportError.h"
#include "CustomAI/CustomAINetworkTransport.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIProviderHosts.h"
#include "Support/CancellationError.h"

#include "FakeCustomAIHTTPTransport.h"
#include "support/CustomAITestTransportPolicy.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vantro {
namespace {

using test::jsonResponse;
using test::runUntilFinished;
using Code = CustomAIProviderError::Code;

CustomAIRuntimeSelection selection(QString provider, QString model)
{
    CustomAIRuntimeSelection result { std::move(provider), std::move(model), {} };
    result.values.emplace(CustomAIFieldID::apiKey, SecretString(QStringLiteral("sk-test")));
    return result;
}

bool allZero(const QByteArray& bytes)
{
    return std::ranges::all_of(bytes, [](char byte) { return byte == 0; });
}

// Hands each request on to another transport, keeping the body buffer it was given (shared,
// as the service handed it over).
class BodyKeepingTransport final : public CustomAIHTTPTransporting {
public:
    explicit BodyKeepingTransport(std::shared_ptr<CustomAIHTTPTransporting> next)
        : m_next(std::move(next))
    {
    }

    QCoro::Task<CustomAIHTTPResponse> send(
        CustomAIHTTPRequest request, qint64 maximumResponseBytes, std::stop_token token) override
    {
        givenBodies.push_back(request.body);
        co_return co_await m_next->send(std::move(request), maximumResponseBytes, std::move(token));
    }

    std::vector<QByteArray> givenBodies;

private:
    std::shared_ptr<CustomAIHTTPTransporting> m_next;
};

const TextOptimizationPrompt prompt { "v5", "digest", 6, "prompt" };

class CustomAIProviderServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeCustomAIHTTPTransport> http
        = std::make_shared<test::FakeCustomAIHTTPTransport>();
    CustomAIProviderService service { http };

    std::optional<Code> transcribeFailure(QByteArray wav, CustomAIRuntimeSelection chosen)
    {
        try {
            runUntilFinished(service.transcribe(std::move(wav), std::move(chosen), {}));
        } catch (const CustomAIProviderError& error) {
            return error.code();
        }
        return std::nullopt;
    }
};

TEST_F(CustomAIProviderServiceTest, TranscribesThroughEachProvidersFormat)
{
    http->enqueue(jsonResponse(200, R"({"output":{"text":" 阿里 "}})"));
    EXPECT_EQ(runUntilFinished(
                  service.transcribe("RIFF", selection("alibaba-bailian", "fun-asr-flash-2026-06-15"), {})),
        QStringLiteral("阿里"));
    EXPECT_EQ(http->requests.back().url.host(), "dashscope.aliyuncs.com");

    http->enqueue(
        jsonResponse(200, R"({"result":{"text":"火山"}})", { { "x-api-status-code", "20000000" } }));
    EXPECT_EQ(
        runUntilFinished(service.transcribe("RIFF", selection("volcengine", "volc.bigasr.auc_turbo"), {})),
        QStringLiteral("火山"));
    const CustomAIHTTPRequest& volcengine = http->requests.back();
    // A fresh lower-case identifier per request, the same in the header and the body.
    const QByteArray id = volcengine.header("X-Api-Request-Id");
    EXPECT_FALSE(QUuid::fromString(QString::fromLatin1(id)).isNull());
    EXPECT_EQ(id, id.toLower());
    EXPECT_TRUE(volcengine.body.contains(R"("uid":")" + id + '"'));

    http->enqueue(
        jsonResponse(200, R"({"result":{"text":"again"}})", { { "x-api-status-code", "20000000" } }));
    runUntilFinished(service.transcribe("RIFF", selection("volcengine", "volc.bigasr.auc_turbo"), {}));
    EXPECT_NE(http->requests.back().header("X-Api-Request-Id"), id);
    EXPECT_EQ(http->maximums, (std::vector<qint64> { 2097152, 2097152, 2097152 }));
}

TEST_F(CustomAIProviderServiceTest, RefusesBeforeSending)
{
    EXPECT_EQ(transcribeFailure(QByteArray(), selection("alibaba-bailian", "fun-asr-flash-2026-06-15")),
        Code::invalidRequest);
    EXPECT_EQ(transcribeFailure(
                  QByteArray(10000001, 'a'), selection("alibaba-bailian", "fun-asr-flash-2026-06-15")),
        Code::invalidRequest);
    EXPECT_EQ(transcribeFailure("RIFF", selection("openai", "gpt-4o-transcribe")), Code::unsupportedProvider);
    EXPECT_EQ(
        transcribeFailure("RIFF", selection("tencent-cloud", "16k_zh_large")), Code::unsupportedProvider);
    EXPECT_TRUE(http->requests.empty());

    // The largest WAV is sent.
    http->enqueue(jsonResponse(200, R"({"result":{"text":"ok"}})", { { "x-api-status-code", "20000000" } }));
    EXPECT_EQ(
        runUntilFinished(service.transcribe(QByteArray(10000000, 'a'), selection("volcengine", "m"), {})),
        "ok");
}

// The body carries the recording as base64: once the exchange is over, whether it answered,
// failed on the network or was refused by the provider, the buffer handed to the transport
// holds only zeros, while the bytes that went out were the recording.
TEST_F(CustomAIProviderServiceTest, TheRecordingInTheBodyIsZeroedOnceSent)
{
    struct Case {
        const char* name;
        const char* provider;
        const char* model;
        std::function<void(test::FakeCustomAIHTTPTransport&)> answer;
    };
    const auto networkFailure = [](test::FakeCustomAIHTTPTransport& fake) {
        fake.enqueueError(NetworkTransportError(
            NetworkTransportError::Code::connectionFailed, QNetworkReply::HostNotFoundError));
    };
    const std::vector<Case> cases {
        { "alibaba answers", "alibaba-bailian", "fun-asr-flash-2026-06-15",
            [](auto& fake) { fake.enqueue(jsonResponse(200, R"({"output":{"text":"ok"}})")); } },
        { "alibaba unreachable", "alibaba-bailian", "qwen3-asr-flash-2026-02-10", networkFailure },
        { "volcengine answers", "volcengine", "volc.bigasr.auc_turbo",
            [](auto& fake) {
                fake.enqueue(jsonResponse(
                    200, R"({"result":{"text":"ok"}})", { { "x-api-status-code", "20000000" } }));
            } },
        { "volcengine refuses", "volcengine", "volc.bigasr.auc_turbo",
            [](auto& fake) { fake.enqueue(jsonResponse(401, "{}")); } },
        { "volcengine unreachable", "volcengine", "volc.bigasr.auc_turbo", networkFailure },
    };
    // "RIFF" and these bytes give base64 with "/" and "+" in it.
    const QByteArray wav = QByteArray("RIFF") + QByteArray::fromHex("fffffefbef");
    const QByteArray base64 = wav.toBase64().replace("/", "\\/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer(*http);
        try {
            runUntilFinished(service.transcribe(wav, selection(c.provider, c.model), {}));
        } catch (const std::exception&) {
        }
        ASSERT_FALSE(http->givenBodies.empty());
        EXPECT_TRUE(http->requests.back().body.contains(base64));
        const QByteArray& given = http->givenBodies.back();
        ASSERT_EQ(given.size(), http->requests.back().body.size());
        EXPECT_EQ(given, QByteArray(given.size(), '\0'));
    }
    // The caller's own recording is the caller's to zero: it is left as it was.
    EXPECT_EQ(wav, QByteArray("RIFF") + QByteArray::fromHex("fffffefbef"));
}

// Over the network the reply still shares the body when the exchange ends; the bytes are
// zeroed all the same, after the whole body went out, whether the provider answered or the
// request was stopped while waiting for the answer.
TEST(CustomAIProviderServiceOverTheNetworkTest, TheRecordingInTheBodyIsZeroedOnceTheExchangeEnds)
{
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    const QString host = CustomAIProviderHosts::volcengineSpeech;
    const auto transport = std::make_shared<BodyKeepingTransport>(
        std::make_shared<CustomAINetworkTransport>(CustomAITestTransportPolicy::make(
            { host }, authority.clientConfiguration(), { { host, server.port() } })));
    CustomAIProviderService service(transport);
    // Large enough to leave in many pieces.
    QByteArray wav(600 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < wav.size(); ++i)
        wav[i] = static_cast<char>(i * 7 + 1);
    const QByteArray base64 = wav.toBase64().replace("/", "\\/");

    server.enqueue(LoopbackHttpResponse::status(200)
                       .header("X-Api-Status-Code", "20000000")
                       .body(R"({"result":{"text":"ok"}})"));
    EXPECT_EQ(runUntilFinished(service.transcribe(wav, selection("volcengine", "volc.bigasr.auc_turbo"), {})),
        QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().front().body.contains(base64));
    ASSERT_EQ(transport->givenBodies.size(), 1U);
    EXPECT_EQ(transport->givenBodies.back().size(), server.requests().front().body.size());
    EXPECT_TRUE(allZero(transport->givenBodies.back()));

    server.enqueue(LoopbackHttpResponse::status(200).body("{}").delayBefore(std::chrono::seconds(30)));
    std::stop_source stop;
    auto call = service.transcribe(wav, selection("volcengine", "volc.bigasr.auc_turbo"), stop.get_token());
    ASSERT_TRUE(test::runUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(server.requests().back().body.contains(base64));
    stop.request_stop();
    EXPECT_THROW(runUntilFinished(std::move(call), std::chrono::seconds(5)), CancellationError);
    ASSERT_EQ(transport->givenBodies.size(), 2U);
    EXPECT_FALSE(transport->givenBodies.back().isEmpty());
    EXPECT_TRUE(allZero(transport->givenBodies.back()));
}

TEST_F(CustomAIProviderServiceTest, OptimizesAndPassesFailuresOn)
{
    http->enqueue(jsonResponse(200, R"({"choices":[{"message":{"content":"好的。"}}]})"));
    EXPECT_EQ(
        runUntilFinished(service.optimize("好的", prompt, selection("deepseek", "deepseek-v4-flash"), {})),
        QStringLiteral("好的。"));
    EXPECT_EQ(http->requests.back().url.toString(), "https://api.deepseek.com/chat/completions");

    http->enqueueError(NetworkTransportError(
        NetworkTransportError::Code::connectionFailed, QNetworkReply::HostNotFoundError));
    EXPECT_THROW(runUntilFinished(service.optimize("a", prompt, selection("glm", "glm-5"), {})),
        NetworkTransportError);

    http->enqueue(jsonResponse(401, "{}"));
    try {
        runUntilFinished(service.optimize("a", prompt, selection("kimi", "kimi-k3"), {}));
        ADD_FAILURE() << "succeeded";
    } catch (const CustomAIProviderError& error) {
        EXPECT_EQ(error.code(), Code::httpStatus);
        EXPECT_EQ(error.httpStatus(), 401);
    }
    try {
        runUntilFinished(service.optimize("a", prompt, selection("openai", "gpt-5.6-luna"), {}));
        ADD_FAILURE() << "succeeded";
    } catch (const CustomAIProviderError& error) {
        EXPECT_EQ(error.code(), Code::unsupportedProvider);
    }
}

} // namespace
} // namespace vantro
