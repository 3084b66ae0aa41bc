#pragma once

#include "API/APITransport.h"

#include <QList>

#include <deque>
#include <exception>
#include <variant>

namespace vantro::test {

class Gate;

// An in-memory transport for the API client: records every request it is handed and answers
// from a queue of scripted responses or errors, in order. With a gate set, each send waits at
// the gate first (and ends with CancellationError when its token stops there).
class FakeAPITransport : public APITransport {
public:
    struct Sent {
        HttpRequest request;
        std::optional<QByteArray> body;
        QUrl baseURL;
        QString operationID;
    };

    // A response to script: status, fields, and body bytes (none when omitted).
    static HttpResponse response(
        int statusCode, HttpFields headerFields = {}, std::optional<QByteArray> body = std::nullopt);

    void enqueue(HttpResponse response);
    void enqueueError(std::exception_ptr error);
    void setGate(Gate* gate) { m_gate = gate; }

    const QList<Sent>& sent() const { return m_sent; }

    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token token) override;

private:
    std::deque<std::variant<HttpResponse, std::exception_ptr>> m_answers;
    QList<Sent> m_sent;
    Gate* m_gate = nullptr;
};

} // namespace vantro::test
