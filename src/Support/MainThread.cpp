#include "Support/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantro {

namespace {

// The application object posts go to, open from its construction until its destruction
// begins. Looking at QCoreApplication::instance() and then posting would race with the
// destruction on another thread; here the look and the post happen under one lock that the
// destruction also takes.
struct PostGate {
    std::mutex mutex;
    QCoreApplication* application = nullptr;

    static PostGate& shared()
    {
        // Never destroyed: a stray thread may still post while statics are destroyed.
        static auto* gate = new PostGate;
        return *gate;
    }
};

void closeGate()
{
    std::lock_guard lock(PostGate::shared().mutex);
    PostGate::shared().application = nullptr;
}

void openGate()
{
    {
        std::lock_guard lock(PostGate::shared().mutex);
        PostGate::shared().application = QCoreApplication::instance();
    }
    // Routines run in the reverse order of their registration: whatever registers later (the
    // workers' join) runs before the gate closes.
    qAddPostRoutine(closeGate);
}

} // namespace

// Runs as each application object is constructed.
Q_COREAPP_STARTUP_FUNCTION(openGate)

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void onMainThread(std::function<void()> function)
{
    PostGate& gate = PostGate::shared();
    std::lock_guard lock(gate.mutex);
    // A post with no application object (before it exists, or once its destruction has begun)
    // would never run: whatever posts it was not stopped in time, which the quit must do.
    Q_ASSERT_X(gate.application, "onMainThread", "needs a live QCoreApplication");
    if (!gate.application)
        return;
    QMetaObject::invokeMethod(gate.application, std::move(function), Qt::QueuedConnection);
}

void onMainThread(const QObject* context, std::function<void()> function)
{
    onMainThread([context = QPointer<const QObject>(context), function = std::move(function)] {
        if (context)
            function();
    });
}

bool runOnMainThreadWithin(std::function<void()> function, std::chrono::milliseconds timeout)
{
    if (isMainThread()) {
        function();
        return true;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    const auto done = std::make_shared<Done>();
    onMainThread([done, function = std::move(function)] {
        function();
        {
            std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->changed.notify_all();
    });
    std::unique_lock lock(done->mutex);
    return done->changed.wait_for(lock, timeout, [&] { return done->done; });
}

} // namespace vantro
