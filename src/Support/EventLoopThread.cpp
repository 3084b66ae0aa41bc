#include "Support/EventLoopThread.h"

#include "Support/Worker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vantro {

struct EventLoopThread::State {
    std::mutex mutex;
    // Null once joined.
    QThread* thread = nullptr;
    // Lives on the thread until its loop has ended; what is posted to it runs there, in order.
    QObject* anchor = nullptr;
    QList<QPointer<QObject>> adopted;
    // The handle went: its objects go as soon as the loop has ended.
    bool released = false;
    // Nothing runs on the thread any more.
    bool loopEnded = false;

    // Ends the loop after what was posted before. Under `mutex`.
    void endLoopLocked()
    {
        if (loopEnded)
            return;
        QThread* const loop = thread;
        QMetaObject::invokeMethod(anchor, [loop] { loop->quit(); }, Qt::QueuedConnection);
    }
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

// After its loop, whatever ended it (the handle's going or the join at quit), the thread deletes
// the objects of a handle that has gone: a handle let go by a job that ran while the quit was
// already under way asks for the end of a loop that has been asked to end before, so nothing
// posted to the loop could do it.
class LoopThread final : public QThread {
public:
    explicit LoopThread(std::shared_ptr<EventLoopThread::State> state)
        : m_state(std::move(state))
    {
    }

protected:
    void run() override
    {
        exec();
        QList<QPointer<QObject>> released;
        QObject* anchor = nullptr;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->loopEnded = true;
            anchor = std::exchange(m_state->anchor, nullptr);
            if (m_state->released)
                released = std::exchange(m_state->adopted, {});
        }
        // What was posted after the end goes with the anchor, unrun.
        delete anchor;
        for (const QPointer<QObject>& object : released)
            delete object.data();
    }

private:
    const std::shared_ptr<EventLoopThread::State> m_state;
};

} // namespace

EventLoopThread::EventLoopThread(const QString& name)
    : m_state(std::make_shared<State>())
{
    m_state->thread = new LoopThread(m_state);
    m_state->thread->setObjectName(name);
    m_state->anchor = new QObject;
    m_state->anchor->moveToThread(m_state->thread);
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
    QList<QPointer<QObject>> released;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        // A loop still running deletes the objects once it ends, after what was posted before.
        m_state->endLoopLocked();
        if (m_state->loopEnded)
            released = std::exchange(m_state->adopted, {});
    }
    // Its loop has ended: nothing runs there any more, and the objects go here.
    for (const QPointer<QObject>& object : released)
        delete object.data();
}

void EventLoopThread::adopt(QObject* object)
{
    object->moveToThread(m_state->thread);
    std::lock_guard lock(m_state->mutex);
    m_state->adopted.append(object);
}

QThread* EventLoopThread::thread() const
{
    std::lock_guard lock(m_state->mutex);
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
        QThread* const thread = state->thread;
        if (thread == QThread::currentThread()) {
            thread->quit();
            continue;
        }
        {
            std::lock_guard lock(state->mutex);
            state->endLoopLocked();
        }
        thread->wait();
        {
            std::lock_guard lock(state->mutex);
            state->thread = nullptr;
        }
        delete thread;
    }
}

} // namespace vantro
