#pragma once

#include "API/APIMiddleware.h"
#include "Support/CodedError.h"
#include "Support/Redacted.h"

namespace vantro {

// Sets "Authorization: Bearer <token>" on every request it passes on, replacing any value
// already there; the response, the body and errors of the rest of the chain pass unchanged.
// A token that is empty or not in RFC 6750 token form is never sent: the request fails
// before it leaves, with MalformedToken.
class BearerTokenMiddleware final : public APIMiddleware {
public:
    enum class MalformedTokenCode { malformedToken };
    class MalformedToken : public CodedError<MalformedToken, MalformedTokenCode> {
    public:
        MalformedToken() noexcept
            : CodedError(Code::malformedToken)
        {
        }
        static const char* describe(Code) noexcept { return "BearerTokenMiddleware.MalformedToken"; }
    };

    explicit BearerTokenMiddleware(SecretString token);

    const SecretString& token() const { return m_token; }

    QCoro::Task<HttpResponse> intercept(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token token, Next next) override;

private:
    SecretString m_token;
};

} // namespace vantro
