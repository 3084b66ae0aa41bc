#pragma once

#include "API/HttpRequest.h"
#include "API/HttpResponse.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace vantro {

// Sends one request of the API client and returns the response head and body. The URL is
// the base address with the request path appended to its path, and no query. Any status is
// a response, 3xx included: a transport never follows redirects. It throws when no response
// arrives (network failure, time-out, refused body) and throws CancellationError when
// `token` stops first. `operationID` names the operation for errors; it is never sent.
class APITransport {
public:
    virtual ~APITransport() = default;

    virtual QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token token)
        = 0;
};

} // namespace vantro
