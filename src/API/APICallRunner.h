/*
 * Drives one API operation from typed input to typed output. The call() template is the entry
 * point: it prepares the request, awaits send(), which starts the middleware chain at index 0, and
 * passes the response to the operation's read function. The build and read functions are plain
 * function pointers, so what differs between operations lives in them and the runner keeps no
 * state per call.
 */
#pragma once

#include "API/APIClientConfiguration.h"
#include "API/APIMiddleware.h"
#include "API/APIResponseReader.h"
#include "API/APITransport.h"
#include "API/ClientError.h"
#include "API/PreparedRequest.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace vantro {

// The machinery behind every operation of Client: build the request from the input, run it
// through the middlewares and the transport, read the answer into the operation's output.
// It adds nothing to a request and never retries. Failures become ClientError;
// CancellationError passes unchanged.
class APICallRunner {
public:
    APICallRunner(QUrl serverURL, APIClientConfiguration configuration,
        std::shared_ptr<APITransport> transport, std::vector<std::shared_ptr<APIMiddleware>> middlewares);

    const QUrl& serverURL() const { return m_serverURL; }
    const APIClientConfiguration& configuration() const { return m_configuration; }

    // The input is taken by value, so it lives in the coroutine's frame. A build or send failure
    // leaves before `read` runs and so carries no response status.
    template <typename Input, typename Output>
    static QCoro::Task<Output> call(std::shared_ptr<const APICallRunner> self, QString operationID,
        Input input, PreparedRequest (*build)(const Input&, const APIClientConfiguration&),
        Output (*read)(const APIResponseReader&), std::stop_token token)
    {
        // Capturing by reference works because prepare() runs the lambda before it returns.
        PreparedRequest prepared
            = self->prepare(operationID, [&] { return build(input, self->m_configuration); });
        const HttpResponse response = co_await send(self, operationID, std::move(prepared), token);
        try {
            co_return read(APIResponseReader(response, self->m_configuration));
        } catch (const ClientError& error) {
            // The reader's errors carry an empty operation ID and no status, as it knows neither;
            // both are filled in here, while code, path and cause are kept. Other exception types
            // leave unchanged.
            throw ClientError(
                operationID, error.code(), response.statusCode, error.codingPath(), error.underlyingError());
        }
    }

private:
    PreparedRequest prepare(const QString& operationID, const std::function<PreparedRequest()>& build) const;
    static QCoro::Task<HttpResponse> send(std::shared_ptr<const APICallRunner> self, QString operationID,
        PreparedRequest prepared, std::stop_token token);
    static QCoro::Task<HttpResponse> runChain(std::shared_ptr<const APICallRunner> self, std::size_t index,
        HttpRequest request, std::optional<QByteArray> body, QUrl baseURL, QString operationID,
        std::stop_token token);

    QUrl m_serverURL;
    APIClientConfiguration m_configuration;
    std::shared_ptr<APITransport> m_transport;
    // List order is call order: the first entry sees the request first and the response last.
    std::vector<std::shared_ptr<APIMiddleware>> m_middlewares;
};

} // namespace vantro
