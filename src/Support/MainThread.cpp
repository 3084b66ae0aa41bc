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
    QCoreApplication* application = QCoreApplication::instance();
    Q_ASSERT_X(application, "onMainThread", "needs a QCoreApplication");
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
