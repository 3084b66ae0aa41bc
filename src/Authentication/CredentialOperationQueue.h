#pragma once

#include "Support/Spawn.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace vantro {

// Runs asynchronous operations strictly one after another in the order they were handed
// in: each starts only when the one before it has finished (whatever its outcome). Credential
// stores use it so that a deletion asked for after a replacement can never be overtaken by
// it. Main thread only.
class CredentialOperationQueue {
public:
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation)
    {
        Task<> previous = m_tail;
        auto body = [previous, operation = std::move(operation)](std::stop_token) -> QCoro::Task<T> {
            if (previous.isValid()) {
                try {
                    co_await previous.result();
                } catch (...) {
                    // The outcome of an earlier operation belongs to its own caller.
                }
            }
            co_return co_await operation();
        };
        Task<T> current = spawn(std::move(body));
        auto settle = [current](std::stop_token) -> QCoro::Task<> {
            try {
                co_await current.result();
            } catch (...) {
            }
        };
        m_tail = spawn(std::move(settle));
        return current.result();
    }

    // Whether an operation is running or waiting.
    bool isBusy() const { return m_tail.isValid() && !m_tail.isFinished(); }

private:
    Task<> m_tail;
};

} // namespace vantro
