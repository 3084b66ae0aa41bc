#include "Support/EventLoopThread.h"

#include "Support/Worker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vantro {

struct EventLoopThread::State {
    QThread* thread = nullptr;
    QList<QPointer<QObject>> adopted;
    // Set when the handle went: its last job ends the loop.
    std::atomic<bool> released = false;
};

namespace {

// The threads not yet joined. Never destroyed: a handle may go while statics are destroyed.
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<EventLoopThread::State>> threads;

    static Registry& shared()
    {
        static auto* registry = new Registry;
        return *registry;
    }
};

// Runs `job` on `thread` after every event already posted there.
void postAfterPending(QThread* thread, std::function<void()> job)
{
    auto* context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(
        context,
        [context, job = std::move(job)] {
            delete context;
            job();
        },
        Qt::QueuedConnection);
}

} // namespace

EventLoopThread::EventLoopThread(const QString& name)
    : m_state(std::make_shared<State>())
{
    m_state->thread = new QThread;
    m_state->thread->setObjectName(name);
    {
        std::lock_guard lock(Registry::shared().mutex);
        Registry::shared().threads.push_back(m_state);
    }
    // A program that quits without Worker::joinAll() still joins before its application
    // object goes.
    Worker::joinAtApplicationEnd();
    m_state->thread->start();
}

EventLoopThread::~EventLoopThread()
{
    // On the thread itself, after what was posted before: the adopted objects go where they
    // live, then the loop ends. The QThread object stays for joinAll().
    QThread* thread = m_state->thread;
    const QList<QPointer<QObject>> adopted = m_state->adopted;
    if (!thread) {
        // Joined at quit already: nothing runs there any more.
        for (const QPointer<QObject>& object : adopted)
            delete object.data();
        return;
    }
    m_state->released = true;
    postAfterPending(thread, [adopted, thread] {
        for (const QPointer<QObject>& object : adopted)
            delete object.data();
        thread->quit();
    });
}

void EventLoopThread::adopt(QObject* object)
{
    object->moveToThread(m_state->thread);
    m_state->adopted.append(object);
}

QThread* EventLoopThread::thread() const
{
    return m_state->thread;
}

void EventLoopThread::joinAll()
{
    std::vector<std::shared_ptr<State>> states;
    {
        std::lock_guard lock(Registry::shared().mutex);
        states = std::exchange(Registry::shared().threads, {});
    }
    for (const std::shared_ptr<State>& state : states) {
        QThread* thread = state->thread;
        if (thread == QThread::currentThread()) {
            thread->quit();
            continue;
        }
        // A handle that went has ended the loop with its last job; one still held at quit has
        // it end after what was posted to it. Its objects stay: whoever holds the handle may
        // still touch them.
        if (!state->released)
            postAfterPending(thread, [thread] { thread->quit(); });
        thread->wait();
        delete thread;
        state->thread = nullptr;
    }
}

} // namespace vantro
