#pragma once

#include "Support/Spawn.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>

namespace vantro {

// Single-flight work that several callers join instead of starting it twice.
//
// join() starts the work when none is in flight, and otherwise joins the flight in progress;
// every joiner gets (a copy of) the same result or the same exception. A finished flight is
// not kept: the next join() starts the work again.
//
// Who stops the work: only cancel() or the destruction of the SharedTask. A joiner whose own
// token stops leaves with CancellationError and the flight goes on for the others; when every
// joiner has left, the flight still runs to its end (its effects on its owner still apply) —
// a caller's cancellation is never passed on to shared work.
//
// Typically a member of the object whose work it shares; main thread only.
template <typename T = void>
class SharedTask {
public:
    using Work = std::function<QCoro::Task<T>(std::stop_token)>;

    SharedTask() = default;
    SharedTask(const SharedTask&) = delete;
    SharedTask& operator=(const SharedTask&) = delete;

    // Cancels the flight in progress, as cancel() does.
    ~SharedTask() { cancel(); }

    // Joins the flight in progress, or starts `work` as a new flight (`work` is ignored when
    // a flight is in progress). `token` ends only this caller's wait.
    QCoro::Task<T> join(Work work, std::stop_token token = {})
    {
        if (!isRunning())
            m_flight = spawn(std::move(work));
        return m_flight.result(std::move(token));
    }

    // Whether a flight is in progress.
    bool isRunning() const { return m_flight.isValid() && !m_flight.isFinished(); }

    // Asks the flight in progress to stop (its joiners get whatever it ends with, normally
    // CancellationError) and forgets it: the next join() starts a new flight even while the
    // cancelled one is still winding down.
    void cancel()
    {
        m_flight.cancel();
        m_flight = {};
    }

private:
    Task<T> m_flight;
};

} // namespace vantro
