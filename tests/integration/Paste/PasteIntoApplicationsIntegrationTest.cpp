// Pastes into applications people type in, started as a person starts them: gedit and
// Chromium. The text lands, and the main thread keeps turning through the whole paste: the
// clipboard read, the wait for the target's look at the new owner, the keys, the fetch and
// the restore. A browser that pasted before it had looked at the new owner would paste its
// copy of the old clipboard; Chromium is also tried sharing two cores with two busy loops.
#include "ClipboardTestPrograms.h"
#include "KeyboardFocus.h"
#include "support/StallMeter.h"

#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;

// A desktop application in a process group of its own, so that the helpers it starts (a
// browser's renderers) end with it.
class Application {
public:
    Application(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(program, arguments);
        m_process.waitForStarted(10000);
    }
    ~Application()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const auto group = static_cast<pid_t>(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(5000))
            ::kill(-group, SIGKILL);
        m_process.waitForFinished(3000);
        ::kill(-group, SIGKILL);
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    qint32 pid() const { return static_cast<qint32>(m_process.processId()); }

private:
    QProcess m_process;
};

// This thread, and every program started from it while this lives, on two cores that two
// busy loops keep at full load: a loaded two-core machine.
class BusyCores {
public:
    BusyCores()
    {
        CPU_ZERO(&m_before);
        ::sched_getaffinity(0, sizeof(m_before), &m_before);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &two);
                ++chosen;
            }
        }
        ::sched_setaffinity(0, sizeof(two), &two);
        for (QProcess& loop : m_loops)
            loop.start(u"sh"_s, { u"-c"_s, u"while :; do :; done"_s });
    }
    ~BusyCores()
    {
        for (QProcess& loop : m_loops) {
            loop.kill();
            loop.waitForFinished(3000);
        }
        ::sched_setaffinity(0, sizeof(m_before), &m_before);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    cpu_set_t m_before;
    QProcess m_loops[2];
};

QString activeWindowName()
{
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, { u"getactivewindow"_s, u"getwindowname"_s });
    xdotool.waitForFinished(2000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray {};
}

enum class Target { gedit, chromium };

struct ApplicationCase {
    std::string name;
    Target target;
    bool busyCores;
    friend void PrintTo(const ApplicationCase& c, std::ostream* os) { *os << c.name; }
};

class PasteIntoApplicationTest : public testing::TestWithParam<ApplicationCase> { };

TEST_P(PasteIntoApplicationTest, TextLandsAndTheMainThreadNeverStalls)
{
    const ApplicationCase& c = GetParam();
    const QString program = c.target == Target::gedit ? u"gedit"_s : u"chromium"_s;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << program.toStdString() << " is not installed";
        GTEST_SKIP() << program.toStdString() << " is not installed";
    }
    QTemporaryDir scratch(
        QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath())).filePath(u"paste-into-XXXXXX"_s));
    ASSERT_TRUE(scratch.isValid());
    std::optional<BusyCores> busy;
    if (c.busyCores)
        busy.emplace();

    // The user's clipboard, held by a program of its own.
    test::ChildProgram holder(test::pasteTargetWindow(), { u"--hold-clipboard"_s });
    ASSERT_TRUE(holder.waitForLine(u"READY"_s));

    const QString dictated = u"héllo dictated 世界"_s;
    const QString note = scratch.filePath(u"note.txt"_s);
    std::unique_ptr<Application> application;
    if (c.target == Target::gedit) {
        QFile empty(note);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        application = std::make_unique<Application>(program, QStringList { u"--standalone"_s, note });
    } else {
        // The page names its window after what its field holds.
        const QString page = scratch.filePath(u"field.html"_s);
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE html><meta charset=\"utf-8\"><title>ready</title>"
                   "<input autofocus oninput=\"document.title = 'got ' + this.value\">");
        file.close();
        QStringList arguments { u"--user-data-dir="_s + scratch.filePath(u"profile"_s), u"--no-first-run"_s,
            u"--no-default-browser-check"_s, u"--disable-gpu"_s, u"--disable-background-networking"_s,
            u"--disable-component-update"_s, u"--disable-sync"_s, u"--password-store=basic"_s,
            u"--window-size=800,500"_s, u"file://"_s + page };
        if (::getuid() == 0)
            arguments.prepend(u"--no-sandbox"_s);
        application = std::make_unique<Application>(program, arguments);
    }
    ASSERT_TRUE(test::waitForKeyboardFocus(application->pid(), 90s));
    if (c.target == Target::chromium)
        ASSERT_TRUE(test::runUntil([] { return activeWindowName().startsWith(u"ready"_s); }, 60s))
            << activeWindowName().toStdString();

    // The dictation's shortcut was pressed a moment ago, as the harness presses it: through
    // XTest. The first synthetic key on a server swaps its core keyboard to the XTest device,
    // and the toolkit in this process reads its keymap anew on the notice of that: a cost of
    // the first synthetic key, not of the paste.
    QProcess::execute(u"xdotool"_s, { u"key"_s, u"Shift_L"_s });
    test::runFor(200ms);

    auto diagnostics = std::make_shared<FakeInsertionDiagnosticRecorder>();
    TransientPasteInserter inserter(
        std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
        std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);
    qint64 longest = 0;
    qint64 unhindered = 0;
    bool pasted = false;
    {
        test::StallMeter meter;
        pasted = test::runUntilFinished(inserter.insert(dictated, application->pid()), 15s);
        longest = meter.longest();
        unhindered = meter.unhindered();
    }
    std::printf("%s: longest main-thread stall during the paste %lld ms, %lld ms of it not waiting for "
                "a processor\n",
        c.name.c_str(), static_cast<long long>(longest), static_cast<long long>(unhindered));
    std::fflush(stdout);

    EXPECT_TRUE(pasted);
    EXPECT_EQ(diagnostics->events, QList<Event> { Event::pasteAccepted });
    // The time the main thread only waited for a processor is the machine's load, not the
    // paste's doing.
    EXPECT_LE(unhindered, 20);
    if (c.target == Target::gedit) {
        QProcess::execute(u"xdotool"_s, { u"key"_s, u"ctrl+s"_s });
        EXPECT_TRUE(test::runUntil([&] { return fileBytes(note).trimmed() == dictated.toUtf8(); }, 15s))
            << fileBytes(note).toStdString();
    } else {
        EXPECT_TRUE(test::runUntil([&] { return activeWindowName().startsWith(u"got "_s + dictated); }, 15s))
            << activeWindowName().toStdString();
    }
    // The user's copy is back.
    const QMap<QString, QByteArray> original = test::printedFormats(holder.lines);
    test::ChildProgram dump(test::pasteTargetWindow(), { u"--dump-clipboard"_s });
    ASSERT_TRUE(dump.waitForLine(u"END"_s));
    EXPECT_EQ(test::printedFormats(dump.lines).value(u"text/plain"_s), original.value(u"text/plain"_s));
}

INSTANTIATE_TEST_SUITE_P(Applications, PasteIntoApplicationTest,
    testing::Values(ApplicationCase { "Gedit", Target::gedit, false },
        ApplicationCase { "Chromium", Target::chromium, false },
        ApplicationCase { "ChromiumOnTwoBusyCores", Target::chromium, true }),
    [](const testing::TestParamInfo<ApplicationCase>& info) { return info.param.name; });

} // namespace
} // namespace vantro
