#pragma once

#include "support/EventLoop.h"

#include <QProcess>

#include <chrono>

namespace vantro::test {

// Until the X server gives the keyboard to a window of the program with process id `pid` (the
// input focus, not only the window manager's active window): from then on every synthetic key
// reaches that program, after the focus change it has been told of, whatever it still has to
// draw. False when that does not happen within the bound, which allows for a program's first
// start in a fresh home (its toolkit builds the font cache) on a loaded machine.
inline bool waitForKeyboardFocus(qint64 pid, std::chrono::milliseconds bound = std::chrono::seconds(30))
{
    return runUntil(
        [&] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                { QStringLiteral("getwindowfocus"), QStringLiteral("getwindowpid") });
            xdotool.waitForFinished(2000);
            return xdotool.readAllStandardOutput().trimmed().toLongLong() == pid;
        },
        bound);
}

} // namespace vantro::test
