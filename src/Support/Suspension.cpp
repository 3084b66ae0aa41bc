#include "Support/Suspension.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vantro::detail {

bool Suspension::resume()
{
    Q_ASSERT(isMainThread());
    if (m_resumed)
        return false;
    m_resumed = true;
    m_handle.resume();
    return true;
}

void Suspension::resumeLater(const std::shared_ptr<Suspension>& suspension)
{
    postToMainThread([suspension] { suspension->resume(); });
}

void postToMainThread(std::function<void()> function)
{
    QCoreApplication* application = QCoreApplication::instance();
    Q_ASSERT_X(application, "postToMainThread", "the toolkit needs a QCoreApplication");
    if (!application)
        return;
    QMetaObject::invokeMethod(application, std::move(function), Qt::QueuedConnection);
}

bool isMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace vantro::detail
