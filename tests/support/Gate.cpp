/*
 * Suspends coroutines in a queue and resumes them on command. Membership of the waiters list
 * carries the meaning: open() and releaseOne() take a waiter off before resuming it, while a stop
 * or the gate's destruction resumes it still listed, which ends its wait in CancellationError. The
 * state is shared with each awaiter, so it outlives the gate while waits are pending.
 */
#include "support/Gate.h"

#include "Support/CancellationError.h"
#include "Support/Suspension.h"
#include "Support/Task.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace vantro::test {

struct Gate::State {
    bool open = false;
    std::deque<std::shared_ptr<vantro::detail::Suspension>> waiters;
};

namespace {

class GateAwaiter {
public:
    GateAwaiter(std::shared_ptr<Gate::State> state, std::stop_token token)
        : m_state(std::move(state))
        , m_token(std::move(token))
    {
    }

    // A stopped token also skips the suspension, so that await_resume() can throw straight away.
    bool await_ready() const { return m_state->open || m_token.stop_requested(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_suspension = std::make_shared<vantro::detail::Suspension>(handle);
        m_state->waiters.push_back(m_suspension);
        m_stop = vantro::detail::resumeLaterOnStop(m_token, m_suspension);
    }

    void await_resume()
    {
        // Erasing also takes a cancelled waiter out of waitingCount(). A wait that never suspended
        // has no m_suspension and counts as released.
        m_stop.reset();
        // A released waiter has been taken off the list; one still on it was let go by its
        // token or because the gate was destroyed.
        const bool released = !m_suspension || std::erase(m_state->waiters, m_suspension) == 0;
        // Checked even for a released waiter, so a stop requested before it resumes wins over the
        // release.
        throwIfCancelled(m_token);
        if (!released)
            throw CancellationError();
    }

private:
    std::shared_ptr<Gate::State> m_state;
    std::stop_token m_token;
    std::shared_ptr<vantro::detail::Suspension> m_suspension;
    std::unique_ptr<vantro::detail::StopRegistration> m_stop;
};

QCoro::Task<> waitAtGate(std::shared_ptr<Gate::State> state, std::stop_token token)
{
    co_await GateAwaiter(std::move(state), std::move(token));
}

} // namespace

Gate::Gate()
    : m_state(std::make_shared<State>())
{
}

Gate::~Gate()
{
    // Resuming later keeps the list unchanged during this loop; a waiter resumed here would erase
    // itself from it.
    for (const auto& waiter : m_state->waiters)
        vantro::detail::Suspension::resumeLater(waiter);
}

QCoro::Task<> Gate::wait(std::stop_token token)
{
    // Passes the shared state, not the gate, into the coroutine, whose frame then never refers to
    // this object.
    return waitAtGate(m_state, std::move(token));
}

void Gate::open()
{
    // Keeps the state alive if a resumed waiter destroys the gate.
    const auto state = m_state;
    state->open = true;
    // Only those waiting now: a released waiter may close the gate and wait again.
    const auto waiters = std::exchange(state->waiters, {});
    for (const auto& waiter : waiters)
        waiter->resume();
}

void Gate::close()
{
    m_state->open = false;
}

bool Gate::releaseOne()
{
    const auto state = m_state;
    if (state->waiters.empty())
        return false;
    const auto waiter = state->waiters.front();
    // Must come before resume(), or the waiter would find itself still listed and throw
    // CancellationError.
    state->waiters.pop_front();
    waiter->resume();
    return true;
}

bool Gate::isOpen() const
{
    return m_state->open;
}

std::size_t Gate::waitingCount() const
{
    return m_state->waiters.size();
}

} // namespace vantro::test
