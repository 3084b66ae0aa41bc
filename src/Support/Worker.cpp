#include "Support/Worker.h"

#include "Support/EventLoopThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>

#include <pthread.h>

namespace vantro {

// Shared by the worker and its thread, so the thread may outlive the worker.
struct Worker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closed = false;
    // A thread runs the jobs. It starts with the first job (most workers have nothing to do
    // before the first window, and a start that makes eight threads pays for them before
    // anything shows), and ends once it has had nothing to do for `idleLifetime`: an idle
    // application keeps no thread it does not use. The next job starts another.
    bool started = false;
    std::chrono::milliseconds idleLifetime;
    QByteArray name;

    // Returns once the queue is closed and empty, or has stayed empty for `idleLifetime`.
    void runUntilClosedOrIdle()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                const auto due = [this] { return closed || !jobs.empty(); };
                if (!wake.wait_for(lock, idleLifetime, due) || jobs.empty()) {
                    started = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            // What the job captured goes here, on this thread, not with the next job.
            job = nullptr;
        }
    }

    void close()
    {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        wake.notify_one();
    }
};

namespace {

// Every worker thread that may still run a job, so that the quit can wait for them: a thread
// left running would post to an application object that is gone, or run during the static
// destruction of what its jobs touch.
struct ThreadRegistry {
    struct Entry {
        std::shared_ptr<Worker::Queue> queue;
        std::thread thread;
        // Set by the thread after its last job; it runs nothing more.
        std::shared_ptr<std::atomic<bool>> ended;
    };

    std::mutex mutex;
    std::vector<Entry> threads;
    bool joinAtApplicationEnd = false;

    static ThreadRegistry& shared()
    {
        // Never destroyed: a thread may still register while statics are destroyed.
        static auto* registry = new ThreadRegistry;
        return *registry;
    }

    void add(const std::shared_ptr<Worker::Queue>& queue)
    {
        std::lock_guard lock(mutex);
        // Threads that ran their last job need no joining: they only return. Letting them go
        // keeps the list short. One that ended for having nothing to do stays while its worker
        // lives (the quit must still close that worker's queue), until a thread of the same
        // worker takes its place.
        std::erase_if(threads, [&queue](Entry& entry) {
            if (!entry.ended->load())
                return false;
            if (entry.queue != queue) {
                std::lock_guard queueLock(entry.queue->mutex);
                if (!entry.queue->closed)
                    return false;
            }
            entry.thread.detach();
            return true;
        });
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([queue, ended] {
            queue->runUntilClosedOrIdle();
            ended->store(true);
        });
        if (!queue->name.isEmpty())
            pthread_setname_np(thread.native_handle(), queue->name.constData());
        threads.push_back(Entry { queue, std::move(thread), std::move(ended) });
        joinAtApplicationEndLocked();
    }

    // A process that quits without joinAll() (a test program, a helper) still joins before
    // its application object goes. Under `mutex`.
    void joinAtApplicationEndLocked()
    {
        if (joinAtApplicationEnd || QCoreApplication::instance() == nullptr)
            return;
        joinAtApplicationEnd = true;
        qAddPostRoutine([] {
            {
                std::lock_guard lock(shared().mutex);
                shared().joinAtApplicationEnd = false;
            }
            Worker::joinAll();
        });
    }

    std::vector<Entry> takeAll()
    {
        std::lock_guard lock(mutex);
        return std::exchange(threads, {});
    }
};

} // namespace

Worker::Worker(QString name, std::chrono::milliseconds idleLifetime)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->idleLifetime = idleLifetime;
    // Thread names are at most 15 bytes.
    m_queue->name = name.toUtf8().left(15);
}

Worker::~Worker()
{
    m_queue->close();
}

void Worker::post(std::function<void()> job)
{
    bool start = false;
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->closed)
            return;
        m_queue->jobs.push_back(std::move(job));
        start = !std::exchange(m_queue->started, true);
    }
    if (start)
        ThreadRegistry::shared().add(m_queue);
    m_queue->wake.notify_one();
}

void Worker::joinAtApplicationEnd()
{
    ThreadRegistry& registry = ThreadRegistry::shared();
    std::lock_guard lock(registry.mutex);
    registry.joinAtApplicationEndLocked();
}

void Worker::joinAll()
{
    // Their jobs may give work to workers; nothing gives work to them at quit.
    EventLoopThread::joinAll();
    // A job may give work to a worker whose thread has not started yet: until none is left.
    for (;;) {
        std::vector<ThreadRegistry::Entry> entries = ThreadRegistry::shared().takeAll();
        if (entries.empty())
            return;
        for (ThreadRegistry::Entry& entry : entries)
            entry.queue->close();
        for (ThreadRegistry::Entry& entry : entries) {
            if (entry.thread.get_id() == std::this_thread::get_id())
                entry.thread.detach();
            else
                entry.thread.join();
        }
    }
}

} // namespace vantro
