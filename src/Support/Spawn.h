#pragma once

#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace vantro {

namespace detail {

template <typename Result>
struct SpawnedValue;

template <typename T>
struct SpawnedValue<QCoro::Task<T>> {
    using type = T;
};

// Owns the callable for as long as the coroutine it started runs: a lambda coroutine keeps
// its captures in the lambda object, not in its frame, so the lambda must outlive the frame.
template <typename T, typename Function>
QCoro::Task<> runSpawned(std::shared_ptr<TaskState<T>> state, Function function)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await function(state->stopSource.get_token());
            state->finish({});
        } else {
            state->finish(co_await function(state->stopSource.get_token()));
        }
    } catch (...) {
        state->fail(std::current_exception());
    }
}

} // namespace detail

// Starts `function(std::stop_token)`, a callable returning QCoro::Task<T>, as a coroutine with
// its own stop source, and returns its handle (Support/Task.h).
//
// The coroutine starts at once and runs until its first suspension before spawn() returns.
// `function` is moved into the coroutine's bookkeeping and kept until the coroutine ends, so a
// lambda's captures stay valid throughout. Every exception the coroutine throws is kept for
// result(); none escapes into the event loop.
template <typename Function>
    requires std::invocable<Function&, std::stop_token>
auto spawn(Function function)
{
    using T = typename detail::SpawnedValue<std::invoke_result_t<Function&, std::stop_token>>::type;
    auto state = std::make_shared<detail::TaskState<T>>();
    auto handle = detail::TaskAccess::make(state);
    // Detached on purpose: the wrapper frame frees itself when the coroutine ends, and the
    // outcome lives in `state`, which the handle shares.
    detail::runSpawned<T>(std::move(state), std::move(function));
    return handle;
}

} // namespace vantro
