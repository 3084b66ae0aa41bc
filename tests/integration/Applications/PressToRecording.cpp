/*
 * Measures the time from a shortcut press to the start of a recording. pressShortcutNow() sends
 * the keys and returns their moment; RecordingStarts collects the moments of new recording streams
 * from a shell pipeline, and firstSince() looks for one at or after that press. The object must
 * exist before the press, since only streams announced after it subscribed are seen.
 */
#include "PressToRecording.h"

#include "DesktopApplicationHarness.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace vantro::test {

using namespace std::chrono_literals;

RecordingStarts::RecordingStarts()
{
    // A group of its own: the shell, pactl and the loop end together.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Without stdbuf, pactl would hold back its lines when writing to a pipe, and the shell would
    // stamp them late.
    m_process.start(QStringLiteral("bash"),
        { QStringLiteral("-c"),
            QStringLiteral("stdbuf -oL pactl subscribe | while read -r line; do "
                           "[[ $line == *\"'new' on source-output\"* ]] && echo \"$EPOCHREALTIME\"; done") });
    m_process.waitForStarted(5000);
    // Subscribed once pactl runs; a moment for it to connect.
    DesktopApplicationHarness::waitFor([] { return false; }, 300ms);
}

RecordingStarts::~RecordingStarts()
{
    // The negative number signals the whole group. The guard matters because a process that is not
    // running has id 0, and kill() with 0 would hit the test's own group.
    if (m_process.processId() > 0)
        ::kill(-static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(2000);
}

qint64 RecordingStarts::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::optional<qint64> RecordingStarts::firstSince(qint64 since, std::chrono::milliseconds bound)
{
    std::optional<qint64> found;
    DesktopApplicationHarness::waitFor(
        [&] {
            // Lines are kept between calls, so a later call can still find a start that an earlier
            // one read.
            m_lines
                += QString::fromLatin1(m_process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            for (const QString& line : std::as_const(m_lines)) {
                // The shell prints seconds with a fraction: "12.345678" becomes 12345 ms.
                const auto at = static_cast<qint64>(line.toDouble() * 1000.0);
                if (at >= since) {
                    found = at;
                    return true;
                }
            }
            return false;
        },
        bound);
    return found;
}

qint64 pressShortcutNow()
{
    xcb_connection_t* connection
        = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    // A symbol may sit on several keys; the first is taken, and the array xcb allocated is freed
    // here.
    const auto code = [&](xcb_keysym_t symbol) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
        const xcb_keycode_t first = codes ? codes[0] : XCB_NO_SYMBOL;
        std::free(codes);
        return first;
    };
    const xcb_keycode_t keys[] = { code(XKB_KEY_Control_L), code(XKB_KEY_Alt_L), code(XKB_KEY_space) };
    xcb_key_symbols_free(symbols);
    for (const xcb_keycode_t key : keys)
        xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    // Released in reverse, so Space goes up while both modifiers are still held.
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    // Taken before the flush, so the time spent sending counts as part of the delay.
    const qint64 sent = QDateTime::currentMSecsSinceEpoch();
    xcb_flush(connection);
    return sent;
}

} // namespace vantro::test
