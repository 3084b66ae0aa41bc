/*
 * Runs delayed operations through single-shot timers tied to one context object, whose destruction
 * cancels those still pending.
 */
#include "Services/MainQueuePasteRestoreScheduler.h"

#include <QTimer>

#include <algorithm>

namespace vantro {

MainQueuePasteRestoreScheduler::MainQueuePasteRestoreScheduler()
    : m_context(std::make_unique<QObject>())
{
}

MainQueuePasteRestoreScheduler::~MainQueuePasteRestoreScheduler() = default;

void MainQueuePasteRestoreScheduler::schedule(
    std::chrono::duration<double> after, std::function<void()> operation)
{
    const double seconds = std::max(after.count(), 0.0);
    // The cast truncates: 0.0019 seconds becomes 1 ms.
    const auto milliseconds = std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
    // The operation runs in the context object's thread.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, m_context.get(), std::move(operation));
}

} // namespace vantro
