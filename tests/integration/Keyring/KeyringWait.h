#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <functional>

namespace vantro::test {

// Waits until `condition` holds, running the event loop meanwhile; whether it did within
// `bound`. Unlike runUntil it records no failure: a keyring fixture that gives up says why
// itself.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

} // namespace vantro::test
