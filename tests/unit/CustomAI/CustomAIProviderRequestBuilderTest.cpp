// The providers' requests byte for byte: URL, headers in order, and JSON bodies with sorted
// keys, "\/" escaping and standard base64; and what each request refuses to build.
#include "CustomAI/CustomAIProviderRequestBuilder.h"
#include "CustomAI/CustomAIProviderError.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using Builder = CustomAIProviderRequestBuilder;
using Code = CustomAIProviderError::Code;
using Headers = QList<CustomAIHTTPRequest::Header>;

// Bytes whose base64 holds "/" and "+" and ends in padding.
const QByteArray wav("\xff\xff\xfe\xfb\xef", 5); // "///+++8="... checked below
// Written in capitals with braces on purpose: the request must carry it in lower case without
// them.
const QUuid requestID = QUuid::fromString(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));

// Wraps plain test values in SecretString. An empty map gives a selection with no fields at all,
// which the refusal cases need.
CustomAIRuntimeSelection selection(QString provider, QString model, std::map<CustomAIFieldID, QString> values)
{
    CustomAIRuntimeSelection result { std::move(provider), std::move(model), {} };
    for (auto& [field, value] : values)
        result.values.emplace(field, SecretString(value));
    return result;
}

// The key contains a slash, so the header checks show that it is sent as it is, while slashes
// inside JSON bodies become "\/".
CustomAIRuntimeSelection withKey(QString provider, QString model)
{
    return selection(std::move(provider), std::move(model), { { CustomAIFieldID::apiKey, "sk-test/1" } });
}

// The byte count is taken from the UTF-8 form of the same content, so the two always agree. The
// default text has an inner line feed, which the chat test expects to see escaped in the body.
TextOptimizationPrompt prompt(QString content = QStringLiteral("整理下面的文字。\n只输出结果。"))
{
    return TextOptimizationPrompt { "v5", "digest", content.toUtf8().size(), content };
}

// Returns nothing when the build succeeds, so comparing the result with a code fails in that case.
// Other exception types aren't caught and fail the test through gtest.
std::optional<Code> failureOf(const std::function<void()>& build)
{
    try {
        build();
    } catch (const CustomAIProviderError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(CustomAIProviderRequestBuilderTest, AlibabaSpeechRecognitionRequests)
{
    // Checked first because the bodies below have it written in by hand. The bytes ff ff fe give
    // "///+", and fb ef give "++8" and one padding sign.
    ASSERT_EQ(wav.toBase64(), "///+++8=");
    struct Case {
        QString model;
        QByteArray body;
    };
    // The model decides the shape of the body: the first nests the audio in an input_audio object
    // and sends the sample rate as a string, the second puts the data URI directly under "audio".
    // The raw string pieces join into one line without spaces, with keys sorted at each level.
    const std::vector<Case> cases {
        { "fun-asr-flash-2026-06-15",
            R"({"input":{"messages":[{"content":[{"input_audio":{"data":"data:audio\/wav;base64,\/\/\/+++8="},)"
            R"("type":"input_audio"}],"role":"user"}]},"model":"fun-asr-flash-2026-06-15",)"
            R"("parameters":{"format":"wav","sample_rate":"16000"}})" },
        { "qwen3-asr-flash-2026-02-10",
            R"({"input":{"messages":[{"content":[{"audio":"data:audio\/wav;base64,\/\/\/+++8="}],"role":"user"}]},)"
            R"("model":"qwen3-asr-flash-2026-02-10","parameters":{"asr_options":{"enable_itn":false}}})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.toStdString());
        const CustomAIHTTPRequest request = Builder::alibabaASR(wav, withKey("alibaba-bailian", c.model));
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url.toString(),
            "https://dashscope.aliyuncs.com/api/v1/services/aigc/multimodal-generation/generation");
        // The headers are a list, so their order is part of the comparison.
        EXPECT_EQ(request.headers,
            (Headers { { "Content-Type", "application/json" }, { "Authorization", "Bearer sk-test/1" },
                { "X-DashScope-SSE", "disable" } }));
        EXPECT_EQ(request.timeout, std::chrono::seconds(60));
        EXPECT_EQ(request.body, c.body);
    }
    // Provider and key are fine here; the model alone is refused, because it has no known body
    // shape. volcengineASR differs and takes any model name.
    EXPECT_EQ(failureOf([] { Builder::alibabaASR(wav, withKey("alibaba-bailian", "paraformer-v2")); }),
        Code::invalidConfiguration);
}

// The caller passes the request ID in, which is what makes the bytes repeatable. It must appear
// twice with the same value, in the X-Api-Request-Id header and as the uid in the body.
TEST(CustomAIProviderRequestBuilderTest, VolcengineSpeechRecognitionRequest)
{
    const CustomAIHTTPRequest request
        = Builder::volcengineASR(wav, withKey("volcengine", "volc.bigasr.auc_turbo"), requestID);
    EXPECT_EQ(request.url.toString(), "https://openspeech.bytedance.com/api/v3/auc/bigmodel/recognize/flash");
    EXPECT_EQ(request.headers,
        (Headers { { "Content-Type", "application/json" }, { "X-Api-Key", "sk-test/1" },
            { "X-Api-Resource-Id", "volc.bigasr.auc_turbo" },
            { "X-Api-Request-Id", "0f8fad5b-d9cb-469f-a165-70867728950e" }, { "X-Api-Sequence", "-1" } }));
    // The audio is bare base64 here, without the data URI prefix that the Alibaba requests carry.
    EXPECT_EQ(request.body,
        R"({"audio":{"data":"\/\/\/+++8="},"request":{"model_name":"bigmodel"},)"
        R"("user":{"uid":"0f8fad5b-d9cb-469f-a165-70867728950e"}})");
    // The model is not sent: the resource header is fixed.
    EXPECT_EQ(Builder::volcengineASR(wav, withKey("volcengine", "anything"), requestID), request);
}

TEST(CustomAIProviderRequestBuilderTest, ChatCompletionRequests)
{
    struct Case {
        CustomAIRuntimeSelection selection;
        QString url;
        // The model as it appears in the body, already escaped, because it is pasted straight into
        // the expected JSON.
        QByteArray model;
    };
    // The two volcengine rows with the same model differ only in the endpoint ID: when there is
    // one, it is sent as the model instead of the chosen name, and its slash is escaped like any
    // other.
    const std::vector<Case> cases {
        { withKey("alibaba-bailian", "qwen3.7-plus"),
            "https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions", "qwen3.7-plus" },
        { withKey("volcengine", "doubao-seed-2-0-lite-260215"),
            "https://ark.cn-beijing.volces.com/api/v3/chat/completions", "doubao-seed-2-0-lite-260215" },
        { selection("volcengine", "doubao-seed-2-0-lite-260215",
              { { CustomAIFieldID::apiKey, "sk-test/1" }, { CustomAIFieldID::endpointID, "ep-2026/a" } }),
            "https://ark.cn-beijing.volces.com/api/v3/chat/completions", R"(ep-2026\/a)" },
        { withKey("deepseek", "deepseek-v4-pro"), "https://api.deepseek.com/chat/completions",
            "deepseek-v4-pro" },
        { withKey("kimi", "kimi-k3"), "https://api.moonshot.cn/v1/chat/completions", "kimi-k3" },
        { withKey("glm", "glm-5-turbo"), "https://open.bigmodel.cn/api/paas/v4/chat/completions",
            "glm-5-turbo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " " + c.model.toStdString());
        const CustomAIHTTPRequest request
            = Builder::optimizationRequest(QStringLiteral("你好\n世界 a/b"), prompt(), c.selection);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url.toString(), c.url);
        EXPECT_EQ(request.headers,
            (Headers { { "Content-Type", "application/json" }, { "Authorization", "Bearer sk-test/1" } }));
        EXPECT_EQ(request.body,
            QByteArray(R"({"messages":[{"content":")")
                + QStringLiteral("整理下面的文字。\\n只输出结果。").toUtf8()
                + R"(","role":"system"},{"content":")" + QStringLiteral("你好\\n世界 a\\/b").toUtf8()
                + R"(","role":"user"}],"model":")" + c.model + R"(","stream":false})");
        // Identical inputs, identical bytes.
        EXPECT_EQ(
            Builder::optimizationRequest(QStringLiteral("你好\n世界 a/b"), prompt(), c.selection), request);
    }
}

TEST(CustomAIProviderRequestBuilderTest, RequestsThatCannotBeBuilt)
{
    // A complete, valid selection, so a row that uses it can fail only because of its transcript
    // or prompt.
    const auto chat = withKey("kimi", "kimi-k3");
    struct Case {
        const char* name;
        std::function<void()> build;
        Code code;
    };
    // The limits are tested one step over: 1,048,577 bytes for the transcript, 4,097 for the
    // prompt and 16,385 for the key. The filler is ASCII, so one character is one byte. A chat
    // provider that can't be built has its own code, unsupportedProvider, apart from the one for
    // bad input.
    const std::vector<Case> cases {
        { "transcript with a tab", [&] { Builder::optimizationRequest("a\tb", prompt(), chat); },
            Code::invalidConfiguration },
        { "transcript with a carriage return",
            [&] { Builder::optimizationRequest("a\r\nb", prompt(), chat); }, Code::invalidConfiguration },
        { "untrimmed transcript", [&] { Builder::optimizationRequest("a\n", prompt(), chat); },
            Code::invalidConfiguration },
        { "empty transcript", [&] { Builder::optimizationRequest("", prompt(), chat); },
            Code::invalidConfiguration },
        { "transcript over 1 MiB",
            [&] { Builder::optimizationRequest(QString(1048577, QLatin1Char('a')), prompt(), chat); },
            Code::invalidConfiguration },
        { "prompt over 4,096 bytes",
            [&] { Builder::optimizationRequest("a", prompt(QString(4097, QLatin1Char('p'))), chat); },
            Code::invalidConfiguration },
        { "no values at all",
            [&] { Builder::optimizationRequest("a", prompt(), selection("kimi", "kimi-k3", {})); },
            Code::invalidConfiguration },
        { "no key",
            [&] {
                // An endpoint ID can replace the model, but not the key.
                Builder::optimizationRequest(
                    "a", prompt(), selection("volcengine", "m", { { CustomAIFieldID::endpointID, "ep" } }));
            },
            Code::invalidConfiguration },
        { "key with a line break",
            [&] {
                // The key goes into a header line, where a line break would end the header early.
                Builder::optimizationRequest(
                    "a", prompt(), selection("kimi", "kimi-k3", { { CustomAIFieldID::apiKey, "sk\nx" } }));
            },
            Code::invalidConfiguration },
        { "chat provider without a format",
            [&] { Builder::optimizationRequest("a", prompt(), withKey("openai", "gpt-5.6-luna")); },
            Code::unsupportedProvider },
        { "speech request without a key",
            [&] { Builder::alibabaASR(wav, selection("alibaba-bailian", "fun-asr-flash-2026-06-15", {})); },
            Code::invalidConfiguration },
        { "speech key over 16,384 bytes",
            [&] {
                // The model "m" isn't the reason for the refusal: the same call with a key one
                // byte shorter succeeds at the end of this test.
                Builder::volcengineASR(wav,
                    selection(
                        "volcengine", "m", { { CustomAIFieldID::apiKey, QString(16385, QLatin1Char('k')) } }),
                    requestID);
            },
            Code::invalidConfiguration },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.build), c.code);
    }
    // The built-in prompt ends with a line feed: it is sent trimmed, not refused.
    const auto withTrailingLineFeed
        = Builder::optimizationRequest("a", prompt(QStringLiteral("rules\n")), chat);
    // The transcript is stricter than the prompt: "a\n" is refused above, while "rules\n" is sent
    // as "rules".
    EXPECT_TRUE(withTrailingLineFeed.body.contains(R"({"content":"rules","role":"system"})"));
    // The limit applies after trimming as well: only line feeds and a space leave nothing to send,
    // so the prompt is refused.
    EXPECT_EQ(failureOf([&] { Builder::optimizationRequest("a", prompt(QStringLiteral("\n \n")), chat); }),
        Code::invalidConfiguration);
    // Inner line feeds are allowed; a key of exactly 16,384 bytes too.
    EXPECT_NO_THROW(Builder::optimizationRequest("a\n\nb", prompt(), chat));
    EXPECT_NO_THROW(Builder::volcengineASR(wav,
        selection("volcengine", "m", { { CustomAIFieldID::apiKey, QString(16384, QLatin1Char('k')) } }),
        requestID));
}

// gtest prints both requests when a comparison like the ones above fails, so a key in the printed
// form would end up in the test logs.
TEST(CustomAIProviderRequestBuilderTest, RequestsPrintWithoutTheirCredentials)
{
    const std::string printed = ::testing::PrintToString(
        Builder::alibabaASR(wav, withKey("alibaba-bailian", "fun-asr-flash-2026-06-15")));
    // Searching for the start of the key is enough to catch it in any header or in the body.
    EXPECT_EQ(printed.find("sk-test"), std::string::npos) << printed;
    // The header's name must stay visible with its value replaced, so a reader can still see that
    // it was set.
    EXPECT_NE(printed.find("Authorization=(redacted)"), std::string::npos) << printed;
}

} // namespace
} // namespace vantro
