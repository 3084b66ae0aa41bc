#include "Support/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace vantro {

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void onMainThread(std::function<void()> function)
{
    // Once the application object is gone (the process ending while the audio server's thread
    // still delivers) no event loop will ever run it: it is dropped.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, std::move(function), Qt::QueuedConnection);
}

void onMainThread(const QObject* context, std::function<void()> function)
{
    onMainThread([context = QPointer<const QObject>(context), function = std::move(function)] {
        if (context)
            function();
    });
}

} // namespace vantro
