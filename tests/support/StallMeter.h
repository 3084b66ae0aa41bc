#pragma once

#include "support/ProcessorWait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace vantro::test {

// The longest stretch the event loop goes without turning while it exists: a timer due every
// 5 ms notes how long each of its turns came after the one before.
//
// On a loaded machine part of such a stretch is the thread waiting for a processor while it
// was ready to run, which says nothing about what the thread did; the kernel counts that
// time for each thread, and unhindered() leaves it out: what remains is the thread running
// or waiting for something (a round trip, a lock, a sleep).
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { turn(); });
        m_since.start();
        m_waitedBefore = waitedForProcessor();
        m_ticker.start();
    }
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }
    qint64 unhindered() const
    {
        return std::max(m_unhindered, m_since.elapsed() - (waitedForProcessor() - m_waitedBefore));
    }

private:
    // How long this thread has waited for a processor while ready to run, in milliseconds.
    static qint64 waitedForProcessor() { return processorWaitOf(currentThreadId()); }

    void turn()
    {
        const qint64 stretch = m_since.restart();
        const qint64 waited = waitedForProcessor();
        m_longest = std::max(m_longest, stretch);
        m_unhindered = std::max(m_unhindered, stretch - (waited - m_waitedBefore));
        m_waitedBefore = waited;
    }

    QTimer m_ticker;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    qint64 m_unhindered = 0;
    qint64 m_waitedBefore = 0;
};

} // namespace vantro::test
