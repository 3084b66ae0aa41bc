/*
 * Plays a scripted HTTP transport: responses and errors share one queue, and send() records its
 * request, passes the gate if there is one, then takes the front entry.
 */
#include "API/FakeAPITransport.h"

#include "support/Gate.h"

#include <stdexcept>

namespace vantro::test {

HttpResponse FakeAPITransport::response(
    int statusCode, HttpFields headerFields, std::optional<QByteArray> body)
{
    HttpResponse response;
    response.statusCode = statusCode;
    response.headerFields = std::move(headerFields);
    if (body)
        response.body = std::make_shared<const HttpBody>(std::move(*body));
    return response;
}

void FakeAPITransport::enqueue(HttpResponse response)
{
    m_answers.emplace_back(std::move(response));
}

void FakeAPITransport::enqueueError(std::exception_ptr error)
{
    m_answers.emplace_back(std::move(error));
}

QCoro::Task<HttpResponse> FakeAPITransport::send(HttpRequest request, std::optional<QByteArray> body,
    QUrl baseURL, QString operationID, std::stop_token token)
{
    // Recorded before the gate, so a test can see a request that is still waiting or was stopped
    // there.
    m_sent.append(Sent { std::move(request), std::move(body), std::move(baseURL), std::move(operationID) });
    if (m_gate)
        co_await m_gate->wait(token);
    // Looked at after the gate, so an answer queued during the wait still counts.
    if (m_answers.empty())
        throw std::logic_error("FakeAPITransport: no scripted answer");
    auto answer = std::move(m_answers.front());
    // Removed before any rethrow, so an error is used up like a response.
    m_answers.pop_front();
    if (auto* error = std::get_if<std::exception_ptr>(&answer))
        std::rethrow_exception(*error);
    co_return std::get<HttpResponse>(std::move(answer));
}

} // namespace vantro::test
