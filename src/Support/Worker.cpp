#include "Support/Worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <QByteArray>

#include <pthread.h>

namespace vantro {

// Shared by the worker and its thread, so the thread may outlive the worker.
struct Worker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closed = false;
    // The thread starts with the first job: most workers have nothing to do before the first
    // window, and a start that makes eight threads pays for them before anything shows.
    bool started = false;
    QByteArray name;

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
    // Thread names are at most 15 bytes.
    m_queue->name = name.toUtf8().left(15);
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
    bool start = false;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
        start = !std::exchange(m_queue->started, true);
    }
    if (start) {
        std::thread thread([queue = m_queue] { queue->runUntilClosedAndEmpty(); });
        if (!m_queue->name.isEmpty())
            pthread_setname_np(thread.native_handle(), m_queue->name.constData());
        thread.detach();
    }
    m_queue->wake.notify_one();
}

} // namespace vantro
