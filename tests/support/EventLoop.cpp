#include "support/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantro::test {

namespace {

constexpr std::chrono::milliseconds pollInterval { 5 };

void deliverDeferredDeletes()
{
    // Outside exec(), deleteLater() is only honoured when asked for explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool runUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds bound, std::source_location location)
{
    const QDeadlineTimer deadline(bound, Qt::PreciseTimer);
    // The condition may be made true by another thread or process without posting anything
    // here, so the blocking processEvents() below is woken every few milliseconds to look again.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.start(pollInterval);
    while (!condition()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE_AT(location.file_name(), static_cast<int>(location.line()))
                << "condition not reached within " << bound.count() << " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        deliverDeferredDeletes();
    }
    return true;
}

void runOneTurn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    deliverDeferredDeletes();
}

void drain(std::chrono::milliseconds bound, std::source_location location)
{
    const QDeadlineTimer deadline(bound, Qt::PreciseTimer);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // A pass that delivered something may have posted more, or made a timer due: go on
    // until one delivers nothing. Deferred deletes count too.
    for (;;) {
        deliverDeferredDeletes();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            return;
        if (deadline.hasExpired()) {
            ADD_FAILURE_AT(location.file_name(), static_cast<int>(location.line()))
                << "the event loop was still busy after " << bound.count() << " ms";
            return;
        }
    }
}

void runFor(std::chrono::milliseconds duration)
{
    const QDeadlineTimer deadline(duration, Qt::PreciseTimer);
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        deliverDeferredDeletes();
    }
    drain();
}

} // namespace vantro::test
