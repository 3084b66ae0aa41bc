#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace vantro::test {

struct LoggedLine {
    QtMsgType type;
    QString category;
    QString text;
};

// Collects every Qt log line written while it lives, in order; the previous message handler
// comes back when it goes. One at a time, on the main thread.
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    static std::vector<LoggedLine>& lines();
    // The texts of the lines of `category`, from the `from`th line captured on.
    static QStringList textsOf(QStringView category, std::size_t from = 0);

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace vantro::test
