#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace vantro::test {

// The longest stretch the event loop goes without turning while it exists: a timer due every
// 5 ms notes how long each of its turns came after the one before.
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setInterval(5);
        QObject::connect(
            &m_ticker, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_ticker.start();
    }
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace vantro::test
