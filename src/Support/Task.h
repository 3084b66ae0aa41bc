#pragma once

#include "Support/CancellationError.h"
#include "Support/Suspension.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <variant>
#include <vector>

namespace vantro {

template <typename T>
class Task;

// Throws CancellationError when `token` has been asked to stop. Code that may have been
// cancelled calls it after an await that does not check the token itself.
inline void throwIfCancelled(const std::stop_token& token)
{
    if (token.stop_requested())
        throw CancellationError();
}

namespace detail {

// The state one spawned coroutine shares with every handle and every waiter: its stop source
// and, once it has finished, its value or its exception. Main thread only (cancel() excepted).
template <typename T>
class TaskState {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::stop_source stopSource;

    bool isFinished() const { return m_outcome.index() != 0; }

    void finish(Value value) { settle(Outcome(std::in_place_index<1>, std::move(value))); }
    void fail(std::exception_ptr error) { settle(Outcome(std::in_place_index<2>, std::move(error))); }

    // A copy of the value, or the exception rethrown. Only once finished.
    T get() const
    {
        Q_ASSERT(isFinished());
        if (m_outcome.index() == 2)
            std::rethrow_exception(std::get<2>(m_outcome));
        if constexpr (!std::is_void_v<T>)
            return std::get<1>(m_outcome);
    }

    // Waits until the coroutine has finished; throws CancellationError if `token` stops first.
    class Waiter {
    public:
        Waiter(TaskState& state, std::stop_token token)
            : m_state(state)
            , m_token(std::move(token))
        {
        }

        bool await_ready() const noexcept { return m_state.isFinished() || m_token.stop_requested(); }

        void await_suspend(std::coroutine_handle<> handle)
        {
            Q_ASSERT(isMainThread());
            m_suspension = std::make_shared<Suspension>(handle);
            m_state.m_waiters.push_back(m_suspension);
            m_stop = resumeLaterOnStop(m_token, m_suspension);
        }

        void await_resume()
        {
            m_stop.reset();
            if (m_suspension)
                std::erase(m_state.m_waiters, m_suspension);
            throwIfCancelled(m_token);
            Q_ASSERT(m_state.isFinished());
        }

    private:
        TaskState& m_state;
        std::stop_token m_token;
        std::shared_ptr<Suspension> m_suspension;
        std::unique_ptr<StopRegistration> m_stop;
    };

    Waiter wait(std::stop_token token) { return Waiter(*this, std::move(token)); }

private:
    using Outcome = std::variant<std::monostate, Value, std::exception_ptr>;

    void settle(Outcome outcome)
    {
        Q_ASSERT(!isFinished());
        m_outcome = std::move(outcome);
        // Each waiter runs until its next suspension inside resume(); one of them may add or
        // withdraw waiters meanwhile, so work on a snapshot.
        const auto waiters = std::exchange(m_waiters, {});
        for (const auto& waiter : waiters)
            waiter->resume();
    }

    Outcome m_outcome;
    std::vector<std::shared_ptr<Suspension>> m_waiters;
};

struct TaskAccess {
    template <typename T>
    static Task<T> make(std::shared_ptr<TaskState<T>> state) { return Task<T>(std::move(state)); }
};

template <typename T>
QCoro::Task<T> awaitTaskState(std::shared_ptr<TaskState<T>> state, std::stop_token token)
{
    if (!state)
        throw std::logic_error("awaiting an empty task handle");
    co_await state->wait(std::move(token));
    co_return state->get();
}

} // namespace detail

// Handle to a coroutine started by spawn() (Support/Spawn.h).
//
// A QCoro::Task can be awaited once only and cannot be cancelled from outside; a Task handle
// can do both. Copies share the one coroutine:
//   - cancel() asks the coroutine to stop: the std::stop_token it was given reports
//     stop_requested() and every toolkit await blocked on that token ends with
//     CancellationError at the next turn of the event loop. The coroutine decides how it
//     ends; a cancelled coroutine normally ends with CancellationError.
//   - result() may be awaited by any number of coroutines, before or after the coroutine
//     finished; each gets a copy of the value (T must be copyable) or the exception.
//
// Dropping every handle does not stop the coroutine: it runs to its end, detached. An object
// that spawns coroutines which touch it therefore keeps their handles and cancels them in its
// destructor, and the coroutine checks, after every await, that it may still touch its object:
//
//     Task<> m_refresh;  // member of Owner
//     Owner::~Owner() { m_refresh.cancel(); }
//
//     m_refresh = spawn([self = QPointer(this)](std::stop_token token) -> QCoro::Task<> {
//         co_await sleepFor(1s, token, clock);     // throws CancellationError once cancelled
//         if (!self) co_return;                    // the owner is gone: touch nothing
//         self->apply();
//     });
//
// (A std::weak_ptr works the same way for owners that are not QObjects.) Capture `self`, not
// `this`: a cancelled coroutine resumes after the owner's destructor has returned, so even a
// catch block must not touch the owner without checking `self`.
//
// Main thread only, except cancel(), which may be called from any thread.
template <typename T = void>
class Task {
    static_assert(!std::is_reference_v<T>, "a task hands out copies of its value, not references");
    static_assert(std::is_void_v<T> || std::copy_constructible<T>,
                  "every waiter gets its own copy of the value, so it must be copyable");

public:
    using value_type = T;

    // An empty handle: isValid() is false and result() throws std::logic_error.
    Task() = default;

    bool isValid() const { return m_state != nullptr; }

    // Whether the coroutine has finished (with a value or an exception).
    bool isFinished() const { return m_state && m_state->isFinished(); }

    // Asks the coroutine to stop. Does nothing on an empty handle or a finished coroutine.
    void cancel() const
    {
        if (m_state)
            m_state->stopSource.request_stop();
    }

    // Whether cancel() has been called (on any copy).
    bool isCancellationRequested() const { return m_state && m_state->stopSource.stop_requested(); }

    // The token the coroutine was given.
    std::stop_token stopToken() const { return m_state ? m_state->stopSource.get_token() : std::stop_token(); }

    // Waits for the coroutine to finish and returns (a copy of) its value, or rethrows its
    // exception. When `waiterToken` stops first, only this wait ends, with CancellationError;
    // the coroutine goes on.
    QCoro::Task<T> result(std::stop_token waiterToken = {}) const
    {
        return detail::awaitTaskState(m_state, std::move(waiterToken));
    }

    // Same coroutine.
    friend bool operator==(const Task& left, const Task& right) { return left.m_state == right.m_state; }

private:
    friend struct detail::TaskAccess;

    explicit Task(std::shared_ptr<detail::TaskState<T>> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<detail::TaskState<T>> m_state;
};

} // namespace vantro
