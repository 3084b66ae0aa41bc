/*
 * Drives a yad entry dialog as a separate GTK application that a test can type into. xdotool finds
 * and focuses its window, the accessibility tree gives its current text, and its standard output
 * gives the final value. start() comes first, since it finds the window id that activate() and
 * hasFocus() rely on; finish() ends the dialog.
 */
#include "EntryApplication.h"

#include "AccessibleSnapshot.h"

#include <QElapsedTimer>
#include <QThread>

namespace vantro::test {
namespace {

// Failure shows only as empty output; trimming the newline lets window ids be compared byte for
// byte.
QByteArray xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput().trimmed();
}

} // namespace

QByteArray focusedWindow()
{
    return xdotool({ QStringLiteral("getwindowfocus") });
}

EntryApplication::EntryApplication(QString title)
    : m_title(std::move(title))
{
}

EntryApplication::~EntryApplication()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool EntryApplication::start(std::chrono::milliseconds bound)
{
    // GTK joins the accessibility bus only while the desktop says it is enabled.
    QProcess enable;
    enable.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
            QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
            QStringLiteral("variant:boolean:true") });
    // Waits for the reply so that the property is set before yad starts and looks at it.
    enable.waitForFinished(5000);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // GTK registers on the accessibility bus by itself, unless told not to.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral("yad"),
        { QStringLiteral("--entry"), QStringLiteral("--title=") + m_title, QStringLiteral("--width=400") });
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("yad did not start: ") + m_process.errorString();
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < bound.count()) {
        // The search prints one id per line and the first is taken. No match gives an empty
        // string, which keeps the loop polling.
        m_window = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(m_process.processId()) })
                       .split('\n')
                       .value(0);
        if (!m_window.isEmpty())
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("the window of yad did not appear within %1 s; ").arg(bound.count() / 1000)
        + (m_process.state() == QProcess::Running
                ? QStringLiteral("yad still runs")
                : QStringLiteral("yad ended: ") + QString::fromLocal8Bit(m_process.readAllStandardError()));
    return false;
}

bool EntryApplication::activate()
{
    // Being the active window and holding the input focus are separate states in X11, so the focus
    // is polled afterwards for up to 5 s.
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(m_window) });
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 5000) {
        if (hasFocus())
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool EntryApplication::hasFocus() const
{
    return focusedWindow() == m_window;
}

QString EntryApplication::text() const
{
    // Takes the first node with the role "text"; an empty result means either an empty entry or no
    // such node yet.
    for (const AccessibleNode& node : accessibleSnapshot(m_process.processId())) {
        if (node.role == u"text")
            return node.text;
    }
    return {};
}

QString EntryApplication::finish()
{
    // The key press below names no window and goes to whichever has the focus, so without this
    // Return could reach another application.
    if (!activate())
        return {};
    // Modifiers still held are lifted for the key press, so that yad gets a plain Return.
    xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return") });
    // yad prints the entry when it is accepted and then exits, so waiting for the exit makes the
    // output complete.
    if (!m_process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
}

} // namespace vantro::test
