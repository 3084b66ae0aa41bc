/*
 * Ensures that a suspended coroutine is resumed once only, and moves wake-ups from other threads
 * to the main thread.
 */
#include "Support/Suspension.h"

#include "Support/MainThread.h"

#include <QtGlobal>

namespace vantro::detail {

bool Suspension::resume()
{
    Q_ASSERT(isMainThread());
    if (m_resumed)
        return false;
    // Set before resuming: the running coroutine may lead to another resume() on this object.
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
    vantro::onMainThread(std::move(function));
}

bool isMainThread()
{
    return vantro::isMainThread();
}

} // namespace vantro::detail
