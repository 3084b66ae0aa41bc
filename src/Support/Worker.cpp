#include "Support/Worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace vantro {

// Shared by the worker and its thread, so the thread may outlive the worker.
struct Worker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closed = false;

    void runUntilClosedAndEmpty()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closed || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

Worker::Worker(QString name)
    : m_queue(std::make_shared<Queue>())
{
    std::thread thread([queue = m_queue] { queue->runUntilClosedAndEmpty(); });
    if (!name.isEmpty()) {
        // Thread names are at most 15 bytes.
        const QByteArray shortName = name.toUtf8().left(15);
        pthread_setname_np(thread.native_handle(), shortName.constData());
    }
    thread.detach();
}

Worker::~Worker()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
    }
    m_queue->wake.notify_one();
}

void Worker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

} // namespace vantro
