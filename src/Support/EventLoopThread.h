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
// Destroying the handle never waits: the events already posted still run, then the loop ends
// and the objects adopted are deleted on the thread. Every such thread is joined at quit by
// Worker::joinAll(), with the worker threads; whichever comes first ends the loop, and a handle
// that goes meanwhile (a job still running there may let it go) still has its objects deleted
// before the join returns.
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

    // Lets every thread's loop end after what was posted to it and waits for each. The objects
    // of a handle still held stay until it goes (its holder may still touch them). Main thread,
    // at quit.
    static void joinAll();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vantro
