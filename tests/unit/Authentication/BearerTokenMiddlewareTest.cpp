/*
 * Checks that the middleware puts a single bearer Authorization header on a request before passing
 * it along the chain, and refuses a token that does not fit the header. A fake next step notes
 * what it receives and gives back a prepared response, so both directions can be compared. Its
 * call count shows whether a request went out at all.
 */
#include "Authentication/BearerTokenMiddleware.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantro {
namespace {

using test::runUntilFinished;

struct Passed {
    std::optional<HttpRequest> request;
    std::optional<QByteArray> body;
    QUrl baseURL;
    int calls = 0;
};

// The closure refers to passed, which must outlive it, but owns a copy of the response. The
// coroutine reads both through the closure, so the closure has to stay alive until the task has
// finished.
APIMiddleware::Next recordingNext(Passed& passed, HttpResponse response)
{
    return [&passed, response](HttpRequest request, std::optional<QByteArray> body,
               QUrl baseURL) -> QCoro::Task<HttpResponse> {
        ++passed.calls;
        passed.request = std::move(request);
        passed.body = std::move(body);
        passed.baseURL = std::move(baseURL);
        co_return HttpResponse(response);
    };
}

HttpRequest request(HttpFields fields)
{
    return HttpRequest { "GET", "/v1/auth/me", std::move(fields) };
}

TEST(BearerTokenMiddlewareTest, SetsTheHeaderReplacingAnyOtherAndPassesTheRestUnchanged)
{
    // Uses the accepted punctuation next to letters and digits, with "=" at the end.
    BearerTokenMiddleware middleware(SecretString("abc.DEF-123_~+/=="));
    Passed passed;
    HttpResponse answer;
    answer.statusCode = 204;
    answer.headerFields = HttpFields { { "X-Answer", "1" } };
    // Two older headers are given in different letter case, because header names ignore case. Both
    // must go, leaving one value.
    const auto response = runUntilFinished(
        middleware.intercept(request(HttpFields { { "Accept", "application/json" },
                                 { "authorization", "Bearer old" }, { "Authorization", "Basic x" } }),
            QByteArray("{}"), QUrl("https://api.example.com"), "getCurrentAccount", {},
            recordingNext(passed, answer)));

    EXPECT_EQ(response.statusCode, 204);
    EXPECT_EQ(response.headerFields, answer.headerFields);
    ASSERT_EQ(passed.calls, 1);
    EXPECT_EQ(passed.request->headerFields.values("Authorization"),
        QList<QByteArray> { "Bearer abc.DEF-123_~+/==" });
    EXPECT_EQ(passed.request->headerFields.values("Accept"), QList<QByteArray> { "application/json" });
    EXPECT_EQ(passed.request->method, "GET");
    EXPECT_EQ(passed.request->path, "/v1/auth/me");
    EXPECT_EQ(passed.body, QByteArray("{}"));
    EXPECT_EQ(passed.baseURL, QUrl("https://api.example.com"));
}

TEST(BearerTokenMiddlewareTest, ErrorsOfTheChainPassThrough)
{
    BearerTokenMiddleware middleware(SecretString("token"));
    APIMiddleware::Next failing
        = [](HttpRequest, std::optional<QByteArray>, QUrl) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("transport");
        // Not reached, but co_return makes the lambda a coroutine, so the error arises while the
        // task runs and not from a plain function call.
        co_return HttpResponse {};
    };
    EXPECT_THROW(runUntilFinished(middleware.intercept(
                     request({}), std::nullopt, QUrl("https://api.example.com"), "logout", {}, failing)),
        std::runtime_error);
}

TEST(BearerTokenMiddlewareTest, EmptyOrMalformedTokenIsNeverSent)
{
    // "=" is valid just as trailing padding, so "=abc" and "abc=def" both fail. A line break would
    // end the header and start another one.
    for (const char* token :
        { "", " ", "a b", "tok\r\nX-Injected: 1", "=abc", "abc=def", "t\u00F6ken", "a,b" }) {
        SCOPED_TRACE(token);
        BearerTokenMiddleware middleware(SecretString(QString::fromUtf8(token)));
        Passed passed;
        EXPECT_THROW(
            runUntilFinished(middleware.intercept(request({}), std::nullopt, QUrl("https://api.example.com"),
                "logout", {}, recordingNext(passed, HttpResponse {}))),
            BearerTokenMiddleware::MalformedToken);
        // The token is checked before the chain is called, so nothing goes out without a header
        // either.
        EXPECT_EQ(passed.calls, 0);
    }
}

} // namespace
} // namespace vantro
