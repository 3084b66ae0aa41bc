#pragma once

#include "CustomAI/CustomAIHTTPTransporting.h"

#include <deque>
#include <exception>
#include <variant>
#include <vector>

namespace vantro::test {

// A transport that records each request and answers from a queue of scripted responses or
// errors, at a later turn of the event loop. The record holds the body as it went out; the
// buffer the caller handed over is kept as well, still shared, to show what the caller did
// to it afterwards.
class FakeCustomAIHTTPTransport final : public CustomAIHTTPTransporting {
public:
    using Answer = std::variant<CustomAIHTTPResponse, std::exception_ptr>;

    void enqueue(CustomAIHTTPResponse response) { answers.push_back(std::move(response)); }
    template <typename Error> void enqueueError(Error error)
    {
        answers.push_back(std::make_exception_ptr(error));
    }

    QCoro::Task<CustomAIHTTPResponse> send(
        CustomAIHTTPRequest request, qint64 maximumResponseBytes, std::stop_token) override
    {
        givenBodies.push_back(request.body);
        request.body = QByteArray(request.body.constData(), request.body.size());
        requests.push_back(request);
        maximums.push_back(maximumResponseBytes);
        if (answers.empty())
            throw std::logic_error("no scripted answer");
        Answer answer = answers.front();
        answers.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<CustomAIHTTPResponse>(answer);
    }

    std::deque<Answer> answers;
    std::vector<CustomAIHTTPRequest> requests;
    std::vector<qint64> maximums;
    std::vector<QByteArray> givenBodies;
};

inline CustomAIHTTPResponse jsonResponse(int status, QByteArray body, std::map<QString, QString> headers = {})
{
    return CustomAIHTTPResponse { status, std::move(headers), std::move(body) };
}

} // namespace vantro::test
