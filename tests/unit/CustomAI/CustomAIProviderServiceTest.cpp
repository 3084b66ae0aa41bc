// The provider service over a scripted transport: which request each provider gets, the
// answer cap it asks for, and that every failure passes through unchanged.
#include "CustomAI/CustomAIProviderService.h"
#include "API/NetworkTransportError.h"
#include "CustomAI/CustomAIProviderError.h"

#include "FakeCustomAIHTTPTransport.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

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
