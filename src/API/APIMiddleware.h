#pragma once

#include "API/HttpRequest.h"
#include "API/HttpResponse.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

namespace vantro {

// An interceptor that the API client runs every request through, in list order, before the
// transport. A middleware normally changes the request (for example sets "Authorization")
// and hands it to `next`, which runs the rest of the chain and the transport; it returns
// what `next` returned, or a response of its own. Errors of `next` should pass unchanged.
class APIMiddleware {
public:
    using Next = std::function<QCoro::Task<HttpResponse>(
        HttpRequest request, std::optional<QByteArray> body, QUrl baseURL)>;

    virtual ~APIMiddleware() = default;

    virtual QCoro::Task<HttpResponse> intercept(HttpRequest request, std::optional<QByteArray> body,
        QUrl baseURL, QString operationID, std::stop_token token, Next next)
        = 0;
};

} // namespace vantro
