#pragma once

#include <QtGlobal>

namespace vantro {

// The levels of the system log the product writes at. `notice` is the level a line gets
// when nothing else is said; it is shown by default.
enum class LogLevel {
    debug,
    info,
    notice,
    error,
    fault,
};

// The Qt message type a level is written with.
constexpr QtMsgType qtMessageType(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QtDebugMsg;
    case LogLevel::info:
    case LogLevel::notice:
        return QtInfoMsg;
    case LogLevel::error:
        return QtWarningMsg;
    case LogLevel::fault:
        return QtCriticalMsg;
    }
    return QtInfoMsg;
}

} // namespace vantro
