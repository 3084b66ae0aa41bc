#pragma once

#include "Support/CancellationError.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantro {

// The exception in `error` as an `E`, or nothing when it is something else (or no error at
// all). The object lives as long as `error` does.
template <typename E> const E* exceptionAs(const std::exception_ptr& error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& matching) {
        return &matching;
    } catch (...) {
        return nullptr;
    }
}

// The result of awaiting one task: its value, or the exception it ended with, kept to be
// looked at after the await. A coroutine cannot `co_await` inside a catch block, so code that
// must do asynchronous work on a failure (roll back, invalidate, report) awaits the task
// through attempt() and handles the outcome afterwards.
//
// An attempt made with a currency check (see attempt(task, isCurrent)) whose result arrived
// when it no longer mattered is stale: it reads as a CancellationError, whatever the task
// ended with.
template <typename T> class Attempt {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static Attempt succeeded(Value value)
    {
        Attempt made;
        made.m_value.emplace(std::move(value));
        return made;
    }
    static Attempt failedWith(std::exception_ptr error)
    {
        Attempt made;
        made.m_error = std::move(error);
        return made;
    }

    bool failed() const { return m_error != nullptr; }
    // Whether the result came when the work it belonged to had moved on.
    bool stale() const { return m_stale; }
    // Whether the attempt ended with a CancellationError (a stale attempt did).
    bool cancelled() const { return exceptionAs<CancellationError>(m_error) != nullptr; }

    // The exception it ended with, or null.
    const std::exception_ptr& error() const { return m_error; }
    // The exception as an `E`, or null when it is not one.
    template <typename E> const E* error() const { return exceptionAs<E>(m_error); }

    // Throws the exception it ended with, unchanged; does nothing when it succeeded.
    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

    // The value; throws the exception instead when it failed.
    Value& value() &
    {
        rethrow();
        return *m_value;
    }
    const Value& value() const&
    {
        rethrow();
        return *m_value;
    }
    Value value() &&
    {
        rethrow();
        return std::move(*m_value);
    }

    // Marks the attempt stale: from now on it is a CancellationError.
    void makeStale()
    {
        if (m_stale)
            return;
        m_stale = true;
        m_value.reset();
        m_error = std::make_exception_ptr(CancellationError());
    }

private:
    Attempt() = default;

    std::optional<Value> m_value;
    std::exception_ptr m_error;
    bool m_stale = false;
};

// Awaits `task` and keeps what it ended with; never throws what the task threw.
template <typename T> QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Attempt<T>::succeeded(std::monostate {});
        } else {
            co_return Attempt<T>::succeeded(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return Attempt<T>::failedWith(std::move(error));
}

// The same, then asks `isCurrent` whether the result still matters; when it does not, the
// attempt is stale (a CancellationError), whatever the task ended with.
template <typename T, std::predicate Current>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task, Current isCurrent)
{
    QCoro::Task<Attempt<T>> awaiting = attempt(std::move(task));
    Attempt<T> outcome = co_await std::move(awaiting);
    if (!isCurrent())
        outcome.makeStale();
    co_return outcome;
}

} // namespace vantro
