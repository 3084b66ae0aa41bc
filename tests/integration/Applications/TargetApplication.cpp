/*
 * Starts a real application, finds its window by title and ends it together with its helpers.
 * start() prepares the environment, launches the program, waits for the window and brings it to
 * the front; the window's id and process found there serve the later calls. waitUntilSettled() and
 * waitForField() poll the focused field until it is stable or meets a condition. stop() ends the
 * program's process group and, where the bus started a server, that process too.
 */
#include "TargetApplication.h"

#include "DesktopApplicationHarness.h"

#include <QFile>

#include <csignal>
#include <unistd.h>

namespace vantro::test {

using namespace std::chrono_literals;

TargetApplication::TargetApplication(Launch launch)
    : m_launch(std::move(launch))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own lets stop() signal the program and its helpers without touching the test.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

TargetApplication::~TargetApplication()
{
    stop();
}

void TargetApplication::stop()
{
    // The launcher may have handed its work to a server and ended; then only that server is left
    // to stop.
    if (m_process.state() == QProcess::NotRunning) {
        stopServer();
        return;
    }
    // Read now because processId() is 0 once the process has finished, and the last signal below
    // still needs the group.
    const auto group = static_cast<pid_t>(m_process.processId());
    ::kill(-group, SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        m_process.waitForFinished(3000);
    }
    // Helpers that outlived the launcher still belong to its group.
    ::kill(-group, SIGKILL);
    stopServer();
}

namespace {

// Gone, or ended and only waiting to be reaped by whoever its parent is now.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may itself hold spaces or a closing one, so the
    // last one counts. The state letter follows after a space: "42 (a b) Z 1" gives "Z". A line
    // without a name counts as ended.
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 || line.mid(name + 2, 1) == "Z";
}

} // namespace

void TargetApplication::stopServer()
{
    // The window's process is the server the bus started, outside the program's group.
    const auto server = static_cast<pid_t>(m_windowProcess);
    // An id of 0 or less would make kill() signal a group instead of one process.
    if (!m_launch.serverStartedByTheBus || server <= 0)
        return;
    ::kill(server, SIGTERM);
    // The server is not a child of this process, so its end is read from /proc rather than waited
    // for through QProcess.
    if (!DesktopApplicationHarness::waitFor([&] { return ended(server); }, 5s))
        ::kill(server, SIGKILL);
    DesktopApplicationHarness::waitFor([&] { return ended(server); }, 3s);
    // Makes a second call do nothing, as when the destructor follows an explicit stop().
    m_windowProcess = 0;
}

bool TargetApplication::start(std::chrono::milliseconds bound)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Toolkits join the accessibility bus unless told not to; Qt only when asked.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    // Inserted last, so the launch's own variables win over those set above.
    environment.insert(m_launch.environment);
    m_process.setProcessEnvironment(environment);
    // A server started by the bus gets the bus's environment, not the launcher's, so the variables
    // have to be handed to the bus before the launch.
    if (m_launch.serverStartedByTheBus) {
        QProcess update;
        update.setProcessEnvironment(environment);
        update.setProcessChannelMode(QProcess::ForwardedChannels);
        update.start(QStringLiteral("dbus-update-activation-environment"), { QStringLiteral("--all") });
        if (!update.waitForFinished(10000) || update.exitStatus() != QProcess::NormalExit
            || update.exitCode() != 0) {
            m_error = QStringLiteral("the session bus did not take the environment for ") + m_launch.program;
            return false;
        }
    }
    m_process.start(m_launch.program, m_launch.arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_launch.program + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    const bool shown = DesktopApplicationHarness::waitFor(
        [&] {
            // The first match is taken, so the title pattern has to single out this target's
            // window; no match leaves the id empty and the wait goes on.
            m_window = DesktopApplicationHarness::windowsNamed(m_launch.windowTitle).value(0);
            return !m_window.isEmpty();
        },
        bound);
    if (!shown) {
        // The titles that were shown go into the message, so a changed title can be told from a
        // program that opened nothing.
        QStringList titles;
        for (const QByteArray& window : DesktopApplicationHarness::windowsNamed(QStringLiteral(".")))
            titles.append(QString::fromUtf8(DesktopApplicationHarness::run(
                QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), QString::fromLatin1(window) })
                                                .trimmed()));
        m_error = m_launch.program + QStringLiteral(" showed no window titled ") + m_launch.windowTitle
            + QStringLiteral(" (the windows shown: ") + titles.join(QStringLiteral(", ")) + u')';
        return false;
    }
    // The window can belong to another process than the one launched, as when a running instance
    // opens it. Where xdotool gives no number, the launched process stands in.
    bool known = false;
    m_windowProcess = DesktopApplicationHarness::run(
        QStringLiteral("xdotool"), { QStringLiteral("getwindowpid"), QString::fromLatin1(m_window) })
                          .trimmed()
                          .toLongLong(&known);
    if (!known)
        m_windowProcess = m_process.processId();
    return activate();
}

bool TargetApplication::activate()
{
    // Browsers give the keyboard focus to a window inside their frame: the window manager's
    // active window says which application is in front.
    DesktopApplicationHarness::run(QStringLiteral("xdotool"),
        { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(m_window) });
    return DesktopApplicationHarness::waitFor([&] { return isActive(); }, 5s);
}

// Ids are compared as text, so m_window has to keep the form xdotool prints.
bool TargetApplication::isActive() const
{
    return DesktopApplicationHarness::run(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") })
               .trimmed()
        == m_window;
}

// Wants `reads` equal, prompt answers in a row. With 3 wanted, the texts A, A, B, B, B count 1, 2,
// 1, 2, 3 and settle at the fifth read.
bool TargetApplication::waitUntilSettled(
    std::chrono::milliseconds bound, std::chrono::milliseconds promptly, int reads)
{
    std::optional<FocusedField> last;
    int same = 0;
    return DesktopApplicationHarness::waitFor(
        [&] {
            std::optional<FocusedField> field = focusedField();
            // A slow answer is treated like no field: the count falls to 0 and the next prompt
            // read starts again at 1.
            if (field && field->answerTime >= promptly)
                field.reset();
            const bool unchanged = field && last && field->path == last->path && field->role == last->role
                && field->name == last->name && field->text == last->text;
            same = unchanged ? same + 1 : (field ? 1 : 0);
            last = field;
            return same >= reads;
        },
        bound);
}

bool TargetApplication::waitForField(const std::function<bool(const FocusedField&)>& condition,
    std::chrono::milliseconds bound, std::optional<FocusedField>* last) const
{
    std::optional<FocusedField> field;
    const bool reached = DesktopApplicationHarness::waitFor(
        [&] {
            field = focusedField();
            return field && condition(*field);
        },
        bound);
    // Filled in on a timeout as well, so a failure message can show the last reading; it is empty
    // if that read found no field.
    if (last)
        *last = field;
    return reached;
}

} // namespace vantro::test
