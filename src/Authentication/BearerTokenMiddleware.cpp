/*
 * Adds one fixed bearer token to each request before handing it down the chain.
 */
#include "Authentication/BearerTokenMiddleware.h"

#include "Support/BearerTokenSyntax.h"

namespace vantro {

BearerTokenMiddleware::BearerTokenMiddleware(SecretString token)
    : m_token(std::move(token))
{
}

QCoro::Task<HttpResponse> BearerTokenMiddleware::intercept(
    HttpRequest request, std::optional<QByteArray> body, QUrl baseURL, QString, std::stop_token, Next next)
{
    // In a coroutine this exception reaches the caller when the task is awaited, not at the call.
    if (!BearerTokenSyntax::isValid(m_token.reveal()))
        throw MalformedToken();
    // Tokens in RFC 6750 form are ASCII, so toLatin1 loses nothing.
    request.headerFields.setValue(
        QByteArrayLiteral("Authorization"), "Bearer " + m_token.reveal().toLatin1());
    co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
}

} // namespace vantro
