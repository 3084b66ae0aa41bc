#include "Authentication/BearerTokenMiddleware.h"

namespace vantro {

BearerTokenMiddleware::BearerTokenMiddleware(SecretString token)
    : m_token(std::move(token))
{
}

bool BearerTokenMiddleware::isBearerToken(QStringView token)
{
    qsizetype index = 0;
    const auto isTokenCharacter = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'/';
    };
    while (index < token.size() && isTokenCharacter(token[index]))
        ++index;
    if (index == 0)
        return false;
    while (index < token.size() && token[index] == u'=')
        ++index;
    return index == token.size();
}

QCoro::Task<HttpResponse> BearerTokenMiddleware::intercept(
    HttpRequest request, std::optional<QByteArray> body, QUrl baseURL, QString, std::stop_token, Next next)
{
    if (!isBearerToken(m_token.reveal()))
        throw MalformedToken();
    request.headerFields.setValue(
        QByteArrayLiteral("Authorization"), "Bearer " + m_token.reveal().toLatin1());
    co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
}

} // namespace vantro
