#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <stop_token>

namespace vantro::detail {

// Plumbing shared by the toolkit's awaiters. Application code never needs it directly.
//
// Every toolkit await runs on the main thread and ends in exactly one way: the event it waits
// for (a timer, an item, a result, a gate) or its stop token, whichever comes first. A
// Suspension is that single decision. It lives on the heap, shared by the awaiter and every
// party that may end the wait, so a late wake-up finds it after the coroutine has moved on and
// does nothing.
class Suspension {
public:
    explicit Suspension(std::coroutine_handle<> handle)
        : m_handle(handle)
    {
    }

    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

    // Main thread. Resumes the coroutine now, unless it has already been resumed; answers
    // whether this call resumed it. The coroutine runs until its next suspension before this
    // returns, so the caller must not rely on state the coroutine may change.
    bool resume();

    // Any thread. Resumes the coroutine at the next turn of the main thread's event loop,
    // unless something resumes it before.
    static void resumeLater(const std::shared_ptr<Suspension>& suspension);

    bool isPending() const { return !m_resumed; }

private:
    std::coroutine_handle<> m_handle;
    bool m_resumed = false;
};

// Runs `function` on the main thread at the next turn of its event loop. Safe from any thread.
void postToMainThread(std::function<void()> function);

// Whether the caller runs on the thread of the application object (the main thread).
bool isMainThread();

// The stop callback every awaiter registers: a stop request never resumes a coroutine inside
// request_stop() (which may run on any thread, in the middle of anything), it queues the resume.
struct ResumeLaterOnStop {
    std::shared_ptr<Suspension> suspension;
    void operator()() const noexcept { Suspension::resumeLater(suspension); }
};

using StopRegistration = std::stop_callback<ResumeLaterOnStop>;

// Registers the stop callback (on the heap, so awaiters stay movable: the compiler may move an
// awaiter before it suspends).
inline std::unique_ptr<StopRegistration> resumeLaterOnStop(
    const std::stop_token& token, std::shared_ptr<Suspension> suspension)
{
    return std::make_unique<StopRegistration>(token, ResumeLaterOnStop { std::move(suspension) });
}

} // namespace vantro::detail
