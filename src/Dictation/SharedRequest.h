#pragma once

#include "Support/Spawn.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vantro {

// One request at a time: a call made while one is in flight awaits that one's result
// instead of starting another. The request runs as a task of its own, so a caller that
// stops waiting does not end it, and its bookkeeping outlives the owner of this object.
// Main thread only.
template <typename T> class SharedRequest {
public:
    bool inFlight() const { return m_state->request.isValid(); }

    // Starts `request()` unless one is in flight, and returns what the one in flight returns.
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> request)
    {
        const std::shared_ptr<State> state = m_state;
        if (state->request.isValid()) {
            const Task<T> inFlight = state->request;
            co_return co_await inFlight.result();
        }
        const int generation = ++state->generation;
        const Task<T> started = spawn([request = std::move(request)](std::stop_token) { return request(); });
        state->request = started;
        const T result = co_await started.result();
        if (state->generation == generation)
            state->request = {};
        co_return result;
    }

    // Cancels the request in flight.
    void cancel() { m_state->request.cancel(); }

private:
    struct State {
        Task<T> request;
        int generation = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vantro
