#pragma once

#include <QCoro/QCoroTask>

#include <cstddef>
#include <memory>
#include <stop_token>

namespace vantro::test {

// Holds an operation at a chosen suspension point until the test lets it through. A fake
// awaits wait() where the real thing would wait for the network, a device or a peer; the test
// runs the loop until waitingCount() shows the operation has arrived, looks at the state in
// between, then calls open() or releaseOne().
//
//     Gate reply;
//     fakeService.onFetch = [&](std::stop_token token) -> QCoro::Task<Offer> {
//         co_await reply.wait(token);
//         co_return offer;
//     };
//
// Released waiters run inside open()/releaseOne() until their next suspension. Main thread only.
class Gate {
public:
    Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    // Waiters still held end with CancellationError at the next turn of the event loop.
    ~Gate();

    // Passes at once while the gate is open; otherwise waits until it is opened or this
    // waiter is released. Throws CancellationError when `token` stops first.
    QCoro::Task<> wait(std::stop_token token = {});

    // Lets every waiter through, in arrival order, and every later wait() pass.
    void open();
    // Later wait() calls are held again.
    void close();
    // Lets the earliest waiter through and stays closed; answers whether there was one.
    bool releaseOne();

    bool isOpen() const;
    // Waiters held now.
    std::size_t waitingCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vantro::test
