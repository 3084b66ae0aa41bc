#pragma once

#include "Support/Suspension.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace vantro {

// A thread of its own for calls that block (a round trip to the audio server, an fsync, a
// blocking client library), so the main thread never waits on them. Jobs run one after
// another, in the order they were given.
//
//     Worker worker(QStringLiteral("dictionary"));
//     co_await worker.run<void>([bytes, path] { writeAndSync(bytes, path); }, token);
//
// The awaiting coroutine resumes on the main thread with the job's value or exception. When
// its stop token stops first it resumes at once with CancellationError; the job itself
// cannot be interrupted: it runs to its end and its outcome is dropped. A job must therefore
// own (or share) everything it touches, never the object that started it.
//
// Destroying the worker never waits: the jobs already given still run, in order, and the
// thread ends after the last one.
class Worker {
public:
    explicit Worker(QString name = {});
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker();

    // Main thread.
    template <typename T> QCoro::Task<T> run(std::function<T()> job, std::stop_token token = {})
    {
        auto state = std::make_shared<detail::TaskState<T>>();
        post([state, job = std::move(job)] {
            try {
                if constexpr (std::is_void_v<T>) {
                    job();
                    detail::postToMainThread([state] { state->finish({}); });
                } else {
                    auto value = job();
                    detail::postToMainThread(
                        [state, value = std::move(value)]() mutable { state->finish(std::move(value)); });
                }
            } catch (...) {
                detail::postToMainThread([state, error = std::current_exception()] { state->fail(error); });
            }
        });
        co_await state->wait(std::move(token));
        co_return state->get();
    }

    // Queues `job` without waiting for it. Any thread.
    void post(std::function<void()> job);

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
};

} // namespace vantro
