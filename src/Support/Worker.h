#pragma once

#include "Support/Suspension.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace vantro {

// Hands `job` to `post`, which runs it on another thread, and resumes on the main thread with
// the job's value or exception; with CancellationError at once when `token` stops first (the
// job still runs to its end, its outcome dropped). Main thread.
template <typename T>
QCoro::Task<T> runPosted(
    std::function<void(std::function<void()>)> post, std::function<T()> job, std::stop_token token = {})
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
// The thread starts with the first job and ends once it has had nothing to do for
// `idleLifetime`; the next job starts another. Destroying the worker never waits: the jobs
// already given still run, in order, and the thread ends after the last one. Every thread is
// joined before the application object goes (joinAll()), so no job runs while the process
// tears itself down.
class Worker {
public:
    static constexpr std::chrono::milliseconds defaultIdleLifetime { 30000 };

    explicit Worker(QString name = {}, std::chrono::milliseconds idleLifetime = defaultIdleLifetime);
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker();

    // Main thread.
    template <typename T> QCoro::Task<T> run(std::function<T()> job, std::stop_token token = {})
    {
        return runPosted<T>([this](std::function<void()> posted) { post(std::move(posted)); }, std::move(job),
            std::move(token));
    }

    // Queues `job` without waiting for it. Any thread. A worker whose thread joinAll() ended
    // takes no more: the job is dropped.
    void post(std::function<void()> job);

    // Main thread, at quit, once the event loop has ended: lets every worker run the jobs it
    // was given, takes no more, and waits for every worker thread to end. Called again when the
    // application object is destroyed, for anything that quit without it.
    static void joinAll();
    // Has joinAll() run when the application object goes, for a program that never calls it;
    // threads of other kinds that joinAll() ends (EventLoopThread) ask for it too. Any thread.
    static void joinAtApplicationEnd();

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
};

} // namespace vantro
