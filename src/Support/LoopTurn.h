#pragma once

#include "Support/Suspension.h"

#include <coroutine>

namespace vantro {

// Resumes the awaiting coroutine at the next turn of the main thread's event loop, after
// everything queued to the main thread before it (a stop's queued resumes among them).
//
//     co_await nextLoopTurn();
struct NextLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        detail::postToMainThread([handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

inline NextLoopTurn nextLoopTurn()
{
    return {};
}

} // namespace vantro
