#pragma once

#include <QString>

#include <memory>

class QObject;
class QThread;

namespace vantro {

// A thread with an event loop of its own, for objects that must answer their own signals and
// timers there: an accessibility connection whose questions block while they are asked, so the
// main thread never does. Objects are moved onto it with adopt(); work reaches them as queued
// calls (QMetaObject::invokeMethod on the object).
//
// Destroying the handle never waits: the events already posted still run, the objects adopted
// are deleted on the thread, and its loop ends after them. Every such thread is joined at quit
// by Worker::joinAll(), with the worker threads.
class EventLoopThread {
public:
    explicit EventLoopThread(const QString& name);
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;
    ~EventLoopThread();

    // Moves `object` (which has no parent and lives on the calling thread) to this thread; it is
    // deleted there when the handle goes. Any thread that owns the object.
    void adopt(QObject* object);
    QThread* thread() const;

    // Lets every thread's loop end after what was posted to it and waits for each. Main thread,
    // at quit.
    static void joinAll();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vantro
