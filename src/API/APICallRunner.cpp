/*
 * Runs a request through the middlewares and then the transport by recursion, one runChain() step
 * per list position. Responses travel back through the same steps in reverse, and each step
 * decides how a failure is labelled: by building, by a middleware or by the transport. The
 * functions that suspend are static and take a shared_ptr, so the runner stays alive as long as a
 * call is in flight, even if its owner lets go of it.
 */
#include "API/APICallRunner.h"

#include "Support/CancellationError.h"

namespace vantro {

APICallRunner::APICallRunner(QUrl serverURL, APIClientConfiguration configuration,
    std::shared_ptr<APITransport> transport, std::vector<std::shared_ptr<APIMiddleware>> middlewares)
    : m_serverURL(std::move(serverURL))
    , m_configuration(std::move(configuration))
    , m_transport(std::move(transport))
    , m_middlewares(std::move(middlewares))
{
}

PreparedRequest APICallRunner::prepare(
    const QString& operationID, const std::function<PreparedRequest()>& build) const
{
    try {
        return build();
    } catch (const std::exception&) {
        throw ClientError(operationID, ClientError::Code::requestBuildingFailed, std::nullopt, {},
            std::current_exception());
    }
}

QCoro::Task<HttpResponse> APICallRunner::send(std::shared_ptr<const APICallRunner> self, QString operationID,
    PreparedRequest prepared, std::stop_token token)
{
    const QUrl baseURL = self->m_serverURL;
    QCoro::Task<HttpResponse> running = runChain(self, 0, std::move(prepared.request), std::move(prepared.body), baseURL,
        std::move(operationID), std::move(token));
    co_return co_await std::move(running);
}

QCoro::Task<HttpResponse> APICallRunner::runChain(std::shared_ptr<const APICallRunner> self,
    std::size_t index, HttpRequest request, std::optional<QByteArray> body, QUrl baseURL, QString operationID,
    std::stop_token token)
{
    // Past the last middleware comes the transport: with two middlewares, indexes 0 and 1
    // intercept and index 2 sends.
    if (index == self->m_middlewares.size()) {
        try {
            co_return co_await self->m_transport->send(
                std::move(request), std::move(body), std::move(baseURL), operationID, token);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            throw ClientError(
                operationID, ClientError::Code::transportFailed, std::nullopt, {}, std::current_exception());
        }
    }
    // This lambda is no coroutine itself: runChain() takes its arguments by value into its own
    // frame, so the task returned does not depend on the lambda's captures.
    const APIMiddleware::Next next = [self, index, operationID, token](
                                         HttpRequest request, std::optional<QByteArray> body, QUrl baseURL) {
        return runChain(
            self, index + 1, std::move(request), std::move(body), std::move(baseURL), operationID, token);
    };
    const std::shared_ptr<APIMiddleware> middleware = self->m_middlewares[index];
    try {
        co_return co_await middleware->intercept(
            std::move(request), std::move(body), std::move(baseURL), operationID, token, next);
    } catch (const CancellationError&) {
        throw;
    } catch (const ClientError&) {
        // Wrapping it again would hide a transportFailed, or an inner middlewareFailed, behind
        // this middleware's own failure.
        throw; // from further down the chain
    } catch (...) {
        throw ClientError(
            operationID, ClientError::Code::middlewareFailed, std::nullopt, {}, std::current_exception());
    }
}

} // namespace vantro
