// Reading the providers' answers: the HTTP checks, each format's text paths, the Volcengine
// status header and the limits on what comes back.
#include "CustomAI/CustomAIProviderResponseParser.h"
#include "CustomAI/CustomAIProviderError.h"

#include "FakeCustomAIHTTPTransport.h"

#include <gtest/gtest.h>

#include <variant>

namespace vantro {
namespace {

using Parser = CustomAIProviderResponseParser;
using Code = CustomAIProviderError::Code;
using test::jsonResponse;

// The model name picks the answer's shape under the alibaba-bailian provider. With this name the
// parser looks for a text under output, with the other one for output.choices, and "paraformer",
// which belongs to neither family, ends in invalidConfiguration even though its body holds a
// readable output.text.
const QString fun = QStringLiteral("fun-asr-flash-2026-06-15");
const QString qwen = QStringLiteral("qwen3-asr-flash-2026-02-10");

// A text, or an error code (with the HTTP status for httpStatus).
using Outcome = std::variant<QString, std::pair<Code, std::optional<int>>>;

// Folds a returned text and a thrown CustomAIProviderError into one comparable value, so that
// successes and failures can share a table. A text never equals a failure, because the two sit in
// different alternatives of the variant. An exception of another type is not caught here and fails
// the test.
Outcome outcomeOf(const std::function<QString()>& read)
{
    try {
        return read();
    } catch (const CustomAIProviderError& error) {
        // The HTTP status travels with the code, so a case that expects 401 does not pass on a
        // 302.
        return std::make_pair(error.code(), error.httpStatus());
    }
}

// Builds the failure that outcomeOf would return. Leaving out the status is itself an expectation:
// the pairs are compared whole, so an invalidResponse that carried an HTTP status would not match.
Outcome fails(Code code, std::optional<int> status = std::nullopt)
{
    return std::make_pair(code, status);
}

// The HTTP cases fix the order of the checks: a 401 with a perfectly readable text still fails
// with httpStatus, and a 302 with an empty body reports the 302, not the empty body. The range is
// tested at its edges, with 199 refused and 299 accepted.
TEST(CustomAIProviderResponseParserTest, AlibabaTranscripts)
{
    struct Case {
        const char* name;
        QString model;
        CustomAIHTTPResponse response;
        // An expected text is the trimmed one: " 你好 \n" must come back as "你好". A text that is
        // blank after trimming counts as no text and gives invalidResponse.
        Outcome expected;
    };
    // The two long texts pin the limit on the text alone: 1048576 characters pass and 1048577
    // fail. The JSON around them adds 22 bytes, so the longer body has 1048599 bytes, far below
    // the 2097152 of the body limit, and cannot be refused for its own size. In the qwen rows an
    // element that is an object without a text is skipped, while one that is not an object at all
    // fails the whole answer.
    const std::vector<Case> cases {
        { "fun: output.text", fun, jsonResponse(200, R"({"output":{"text":" 你好 \n"}})"),
            QStringLiteral("你好") },
        { "fun: only output.sentence.text", fun,
            jsonResponse(200, R"({"output":{"sentence":{"text":"  hi\n"}}})"), QStringLiteral("hi") },
        { "fun: output.output.text", fun, jsonResponse(200, R"({"output":{"output":{"text":"x"}}})"),
            QStringLiteral("x") },
        { "fun: output.output.sentence.text", fun,
            jsonResponse(200, R"({"output":{"output":{"sentence":{"text":"y"}}}})"), QStringLiteral("y") },
        { "fun: first path wins", fun,
            jsonResponse(200, R"({"output":{"text":"a","sentence":{"text":"b"}}})"), QStringLiteral("a") },
        { "fun: a text that is not a string is skipped", fun,
            jsonResponse(200, R"({"output":{"text":5,"sentence":{"text":"b"}}})"), QStringLiteral("b") },
        { "fun: no text", fun, jsonResponse(200, R"({"output":{}})"), fails(Code::invalidResponse) },
        { "fun: only white space", fun, jsonResponse(200, R"({"output":{"text":" \n "}})"),
            fails(Code::invalidResponse) },
        { "qwen: joined texts", qwen,
            jsonResponse(200,
                R"({"output":{"choices":[{"message":{"content":[{"text":"a"},{"image":1},{"text":"b"}]}}]}})"),
            QStringLiteral("ab") },
        { "qwen: elements without text", qwen,
            jsonResponse(200, R"({"output":{"choices":[{"message":{"content":[{"x":"a"}]}}]}})"),
            fails(Code::invalidResponse) },
        { "qwen: no choices", qwen, jsonResponse(200, R"({"output":{"choices":[]}})"),
            fails(Code::invalidResponse) },
        { "qwen: a choice that is not an object", qwen, jsonResponse(200, R"({"output":{"choices":["a"]}})"),
            fails(Code::invalidResponse) },
        { "qwen: content element not an object", qwen,
            jsonResponse(200, R"({"output":{"choices":[{"message":{"content":[{"text":"a"},"b"]}}]}})"),
            fails(Code::invalidResponse) },
        { "model of neither family", QStringLiteral("paraformer"),
            jsonResponse(200, R"({"output":{"text":"a"}})"), fails(Code::invalidConfiguration) },
        { "HTTP 401", fun, jsonResponse(401, R"({"output":{"text":"a"}})"), fails(Code::httpStatus, 401) },
        { "HTTP 302", fun, jsonResponse(302, ""), fails(Code::httpStatus, 302) },
        { "HTTP 199", fun, jsonResponse(199, R"({"output":{"text":"a"}})"), fails(Code::httpStatus, 199) },
        { "HTTP 299 is success", fun, jsonResponse(299, R"({"output":{"text":"a"}})"), QStringLiteral("a") },
        { "empty body", fun, jsonResponse(200, ""), fails(Code::invalidResponse) },
        { "body over 2 MiB", fun, jsonResponse(200, QByteArray(2 * 1024 * 1024 + 1, ' ')),
            fails(Code::invalidResponse) },
        { "not JSON", fun, jsonResponse(200, "{output"), fails(Code::invalidResponse) },
        { "top level not an object", fun, jsonResponse(200, R"(["a"])"), fails(Code::invalidResponse) },
        { "text over 1 MiB", fun,
            jsonResponse(200, R"({"output":{"text":")" + QByteArray(1048577, 'a') + R"("}})"),
            fails(Code::invalidResponse) },
        { "text of exactly 1 MiB", fun,
            jsonResponse(200, R"({"output":{"text":")" + QByteArray(1048576, 'a') + R"("}})"),
            QString(1048576, QLatin1Char('a')) },
    };
    for (const Case& c : cases) {
        // The rows share one test, so the trace is what tells which of them failed. EXPECT_EQ
        // below lets the remaining rows run after a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            outcomeOf([&] { return Parser::asrText("alibaba-bailian", c.model, c.response); }), c.expected);
    }
}

TEST(CustomAIProviderResponseParserTest, VolcengineStatusHeader)
{
    // Most rows use this readable body, so that the header or the HTTP status alone decides. With
    // 20000003, for example, the text is there and the outcome is still unusableAudio.
    const QByteArray body = R"({"result":{"text":" 识别结果 "}})";
    struct Case {
        const char* name;
        int http;
        // An empty optional leaves the header out of the response altogether, which is not the
        // same as sending it with an empty value.
        std::optional<QString> status;
        QByteArray body;
        Outcome expected;
    };
    // Success is the exact value 20000000, not a range: 20000001 is already refused as an invalid
    // response. The two 45… codes share invalidRequest. 55000031 becomes httpStatus with 503, a
    // status the response itself never had, since it arrived with HTTP 200. In the last row the
    // real HTTP status is checked before the header, so 429 wins over a header that reports
    // success.
    const std::vector<Case> cases {
        { "success", 200, "20000000", body, QStringLiteral("识别结果") },
        { "no status header", 200, std::nullopt, body, fails(Code::invalidResponse) },
        { "no speech", 200, "20000003", body, fails(Code::unusableAudio) },
        { "request fault", 200, "45000001", body, fails(Code::invalidRequest) },
        { "request fault, other code", 200, "45000151", body, fails(Code::invalidRequest) },
        { "server fault despite HTTP 200", 200, "55000031", body, fails(Code::httpStatus, 503) },
        { "unknown status", 200, "20000001", body, fails(Code::invalidResponse) },
        { "success without text", 200, "20000000", R"({"result":{}})", fails(Code::invalidResponse) },
        { "success with text not a string", 200, "20000000", R"({"result":{"text":["a"]}})",
            fails(Code::invalidResponse) },
        { "HTTP status first", 429, "20000000", body, fails(Code::httpStatus, 429) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each row, so a status from one row cannot leak into the next. The
        // content type stays in place, so the row without a status lacks just that one header.
        std::map<QString, QString> headers { { "content-type", "application/json" } };
        if (c.status)
            headers.emplace("x-api-status-code", *c.status);
        EXPECT_EQ(outcomeOf([&] {
            return Parser::asrText(
                "volcengine", "volc.bigasr.auc_turbo", jsonResponse(c.http, c.body, headers));
        }),
            c.expected);
    }
    // Found whatever the case of its name.
    EXPECT_EQ(outcomeOf([&] {
        // The model is "m" here and the answer is still read: for this provider the model name
        // does not choose the format, unlike for Alibaba.
        return Parser::asrText(
            "volcengine", "m", jsonResponse(200, body, { { "X-Api-Status-Code", "20000000" } }));
    }),
        Outcome(QStringLiteral("识别结果")));
    // Providers without a format.
    EXPECT_EQ(
        outcomeOf([&] { return Parser::asrText("openai", "gpt-4o-transcribe", jsonResponse(200, body)); }),
        fails(Code::unsupportedProvider));
}

// optimizedText takes neither provider nor model, so one format serves the chat answers. As with
// speech, the HTTP status is checked before the body: a 500 with an empty body reports 500, while
// the same empty body under 200 is an invalid response.
TEST(CustomAIProviderResponseParserTest, ChatCompletionText)
{
    struct Case {
        const char* name;
        CustomAIHTTPResponse response;
        Outcome expected;
    };
    // QByteArrayLiteral matters in the NUL rows: it takes its length from the literal, where a
    // QByteArray made from a plain C string would stop at the first NUL and leave valid JSON. In
    // the number rows, values too small for a double are accepted, such as 1e-330 or the 1e-401
    // made by 400 zeros and a 1 after the point. 1e400 exceeds the largest double, about 1.8e308,
    // and fails the whole body although the content beside it is readable.
    const std::vector<Case> cases {
        { "content",
            jsonResponse(200, R"({"choices":[{"message":{"content":"  整理好的文字\n"}}],"usage":{}})"),
            QStringLiteral("整理好的文字") },
        { "first choice only",
            jsonResponse(200, R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})"),
            QStringLiteral("a") },
        { "only spaces", jsonResponse(200, R"({"choices":[{"message":{"content":"   "}}]})"),
            fails(Code::invalidResponse) },
        { "content not a string", jsonResponse(200, R"({"choices":[{"message":{"content":null}}]})"),
            fails(Code::invalidResponse) },
        { "message not an object", jsonResponse(200, R"({"choices":[{"message":"a"}]})"),
            fails(Code::invalidResponse) },
        { "no choices", jsonResponse(200, R"({"choices":[]})"), fails(Code::invalidResponse) },
        { "choices not an array", jsonResponse(200, R"({"choices":{}})"), fails(Code::invalidResponse) },
        { "HTTP 401", jsonResponse(401, R"({"error":"bad key"})"), fails(Code::httpStatus, 401) },
        { "HTTP 500 with empty body", jsonResponse(500, ""), fails(Code::httpStatus, 500) },
        { "empty body", jsonResponse(200, ""), fails(Code::invalidResponse) },
        // A NUL byte does not end the body: a body with NULs after its value is not JSON.
        { "trailing NULs",
            jsonResponse(200, QByteArrayLiteral("{\"choices\":[{\"message\":{\"content\":\"a\"}}]}\0\0\0")),
            fails(Code::invalidResponse) },
        { "NUL then a second body",
            jsonResponse(200,
                QByteArrayLiteral("{\"choices\":[{\"message\":{\"content\":\"a\"}}]}\0{\"choices\":[]}")),
            fails(Code::invalidResponse) },
        // Numbers in fields the parser passes over (some once crashed the reader or read as
        // another value): the text is read, unless a number lies beyond the double range.
        { "tiny number with many digits in the usage",
            jsonResponse(200,
                R"({"choices":[{"message":{"content":"a"}}],"usage":{"cost":1.0000000000000000001e-330}})"),
            QStringLiteral("a") },
        { "number with a long fraction in the usage",
            jsonResponse(200,
                R"({"choices":[{"message":{"content":"a"}}],"usage":{"cost":0.)" + QByteArray(400, '0')
                    + "1}}"),
            QStringLiteral("a") },
        { "zero with an exponent beside the content",
            jsonResponse(200, R"({"choices":[{"message":{"content":"a","score":0e42}}]})"),
            QStringLiteral("a") },
        { "number beyond the double range in the usage",
            jsonResponse(200, R"({"choices":[{"message":{"content":"a"}}],"usage":{"cost":1e400}})"),
            fails(Code::invalidResponse) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf([&] { return Parser::optimizedText(c.response); }), c.expected);
    }
}

} // namespace
} // namespace vantro
