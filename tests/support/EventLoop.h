#pragma once

#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <type_traits>

namespace vantro::test {

// How long a test waits for something that should happen at once. Generous on purpose: it
// only bounds a test that is already failing.
inline constexpr std::chrono::milliseconds defaultBound { 5000 };

// Thrown by runUntilFinished() when the bound passes, after the failure has been recorded, so
// the test stops there.
class TimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the event loop until `condition()` holds (checked first, then after every batch of
// events and every few milliseconds, so a condition set by another thread or process without
// an event here is seen at once), at most `bound`. On timeout, records a test failure at the caller and
// returns false.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = defaultBound,
    std::source_location location = std::source_location::current());

// One turn of the event loop: delivers the events posted so far and the timers already due,
// without waiting for more. (Objects whose deleteLater() was called are deleted too.)
void runOneTurn();

// Runs the event loop until it is idle: the events posted so far, the timers already due and
// whatever they post or start in turn, until a pass finds nothing more to deliver. For showing
// that something set off in this process does not happen: unlike a wait of so many
// milliseconds it cannot end before the work it waits for has had its turn, however slow
// the machine. Records a failure if the loop is still busy after `bound`.
void drain(std::chrono::milliseconds bound = defaultBound,
    std::source_location location = std::source_location::current());

// Runs the event loop for `duration` of real time, then drains it (so every timer due within
// `duration` has fired even if the process was held up). Only for showing that something
// does not happen with real time passing; prefer drain() and fake clocks.
void runFor(std::chrono::milliseconds duration);

namespace detail {

template <typename T> using Collected = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
QCoro::Task<> collect(QCoro::Task<T>& task, std::optional<Collected<T>>& value, std::exception_ptr& error)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            value.emplace();
        } else {
            value.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
}

// `task` has finished: its value, or its exception rethrown.
template <typename T> T outcomeOf(QCoro::Task<T>& task)
{
    std::optional<Collected<T>> value;
    std::exception_ptr error;
    collect(task, value, error); // finishes at once: `task` is ready
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace detail

// Runs the event loop until `task` has finished, at most `bound`, and returns its value or
// rethrows its exception. On timeout, records a test failure and throws TimedOut.
//
//     EXPECT_EQ(runUntilFinished(client.fetch(token)), expected);
//     EXPECT_THROW(runUntilFinished(handle), CancellationError);
template <typename T>
T runUntilFinished(QCoro::Task<T> task, std::chrono::milliseconds bound = defaultBound,
    std::source_location location = std::source_location::current())
{
    if (!runUntil([&] { return task.isReady(); }, bound, location))
        throw TimedOut("the task did not finish in time");
    return detail::outcomeOf(task);
}

template <typename T>
T runUntilFinished(const Task<T>& task, std::chrono::milliseconds bound = defaultBound,
    std::source_location location = std::source_location::current())
{
    if (!runUntil([&] { return task.isFinished(); }, bound, location))
        throw TimedOut("the task did not finish in time");
    auto result = task.result();
    return detail::outcomeOf(result);
}

} // namespace vantro::test
