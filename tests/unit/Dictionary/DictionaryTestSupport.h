#pragma once

// Small helpers for driving the dictionary's coroutines from tests without an event loop:
// every fake here resumes its callers directly, so a started task runs until it waits on
// a Gate and finishes as soon as the test opens that gate.

#include "Dictionary/VantroDictionaryEntry.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantro::testing_support {

// A suspension point a test controls: coroutines that await a closed gate wait until the
// test opens it; awaiting an open gate does not suspend.
class Gate {
public:
    // What a coroutine awaits: `co_await gate.wait();`. It refers to the gate, so copies
    // made by the coroutine machinery all reach the same gate.
    class Awaiter {
    public:
        explicit Awaiter(Gate& gate)
            : m_gate(&gate)
        {
        }
        bool await_ready() const noexcept { return m_gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { m_gate->m_waiter = waiter; }
        void await_resume() const noexcept { }

    private:
        Gate* m_gate;
    };

    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    Awaiter wait() { return Awaiter(*this); }
    bool hasWaiter() const { return static_cast<bool>(m_waiter); }
    void open()
    {
        m_open = true;
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

template <typename T> struct Outcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Rethrows the task's error, or returns its value.
    T get() const
    {
        if (error) {
            std::rethrow_exception(error);
        }
        return *value;
    }
};

template <> struct Outcome<void> {
    bool finished = false;
    std::exception_ptr error;

    void get() const
    {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

// A started task and what it produced once it finishes.
template <typename T> class Started {
public:
    explicit Started(QCoro::Task<T> task)
        : m_outcome(std::make_shared<Outcome<T>>())
        , m_runner(capture(std::move(task), m_outcome))
    {
    }

    bool finished() const { return m_outcome->finished; }
    const Outcome<T>& outcome() const { return *m_outcome; }
    T get() const { return m_outcome->get(); }

private:
    static QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                outcome->value = co_await std::move(task);
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->finished = true;
    }

    std::shared_ptr<Outcome<T>> m_outcome;
    QCoro::Task<> m_runner;
};

// Runs a task that never waits on anything the test controls and returns its result or
// rethrows its error.
template <typename T> T run(QCoro::Task<T> task)
{
    Started<T> started(std::move(task));
    if (!started.finished()) {
        throw std::logic_error("the task did not finish without help");
    }
    return started.get();
}

inline VantroDictionaryEntry entry(const QString& wrong, const QString& correct, bool enabled = true)
{
    return VantroDictionaryEntry { wrong, correct, enabled };
}

} // namespace vantro::testing_support
