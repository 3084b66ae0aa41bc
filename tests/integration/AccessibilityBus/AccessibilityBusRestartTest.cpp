// The accessibility bus restarted under the running application, as when the desktop's
// accessibility is switched off and on or its bus launcher is restarted: the launcher, the bus's
// daemon and the registry go, a new launcher starts a new bus, and the programs started from
// then on join the new one. The application finds the new bus by itself, and the next dictation
// lands in a field there without the application being restarted.
#include "AccessibilityBusProcesses.h"
#include "DesktopApplicationHarness.h"
#include "SpokenPhrase.h"

#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::accessibilityBusProcesses;
using test::DesktopApplicationHarness;

// The accessibility bus's address as the session bus gives it; empty while there is none.
QString accessibilityBusAddress()
{
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"), QStringLiteral("--reply-timeout=2000"),
            QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus.GetAddress") });
    ask.waitForFinished(5000);
    return ask.exitCode() == 0 ? QString::fromUtf8(ask.readAllStandardOutput()).trimmed() : QString();
}

// The windows of process `pid` on screen now other than `main`: its HUD while it shows. Asked
// of the X server, which sees the HUD whichever accessibility bus the application is on.
QList<QByteArray> otherWindowsShown(qint64 pid, const QByteArray& main)
{
    QList<QByteArray> windows = DesktopApplicationHarness::run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) })
                                    .trimmed()
                                    .split('\n');
    windows.removeAll(QByteArray());
    windows.removeAll(main);
    return windows;
}

// A GTK entry on the accessibility bus there is now; it prints every change of its text.
class Entry : public test::ChildProgram {
public:
    explicit Entry(const QString& title)
        : ChildProgram(QStringLiteral("/usr/bin/python3"), { program(), title }, environment())
        , m_title(title)
    {
    }

    // Until its window is up and holds the keyboard focus. On a starved machine a toolkit that
    // joins the accessibility bus as it starts was seen to take more than 30 s for it.
    bool activate()
    {
        if (!waitForLine(QStringLiteral("READY"), 60s))
            return false;
        QList<QByteArray> windows;
        DesktopApplicationHarness::waitFor(
            [&] { return !(windows = DesktopApplicationHarness::windowsNamed(m_title)).isEmpty(); }, 20s);
        return !windows.isEmpty() && DesktopApplicationHarness::activate(windows.first());
    }

    bool holds(const QString& text, std::chrono::milliseconds bound)
    {
        return waitForLine(QStringLiteral("TEXT ") + QString::fromLatin1(text.toUtf8().toHex()), bound);
    }

private:
    static QString program()
    {
        return QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
            .filePath(QStringLiteral("tests/integration/Applications/hiding_entry.py"));
    }

    static QProcessEnvironment environment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
        return environment;
    }

    QString m_title;
};

class AccessibilityBusRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString missing = DesktopApplicationHarness::missingFacility();
        for (const char* tool : { "xdotool", "paplay", "espeak-ng", "sox", "dbus-send" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                missing = QLatin1String(tool) + QStringLiteral(" is not installed");
        }
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QStringLiteral("import gi") })
            != 0)
            missing = QStringLiteral("python3-gi is not installed");
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == u"true")
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(scratch.isValid());
    }

    void TearDown() override
    {
        if (HasFailure() && harness)
            harness->reportFailure(QStringLiteral("accessibility-bus-restart"));
    }

    // The text is in a moment before the dictation ends (the target may fetch the clipboard
    // once more, and the HUD still says it writes); a press until then starts nothing. The HUD
    // goes once the dictation has ended: what a user waits for before the next one.
    bool hudGone()
    {
        const qint64 pid = harness->application().processId();
        return DesktopApplicationHarness::waitFor(
            [&] { return otherWindowsShown(pid, harness->window()).isEmpty(); }, 10s);
    }

    // One dictation whose transcript the service scripts; true once the service sent it.
    bool dictate(const QString& transcript)
    {
        harness->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), transcript } });
        const int before = harness->transcripts().size();
        if (!harness->dictate(phrase)) {
            ADD_FAILURE() << harness->error().toStdString();
            return false;
        }
        return DesktopApplicationHarness::waitFor([&] { return harness->transcripts().size() > before; }, 20s);
    }

    QTemporaryDir scratch { QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath()))
                                .filePath(QStringLiteral("bus-restart-XXXXXX")) };
    test::SpokenPhrase phrase;
    DesktopApplicationHarness* harness = nullptr;
};

TEST_F(AccessibilityBusRestartTest, TheNextDictationLandsWithoutRestartingTheApplication)
{
    QString error;
    phrase = test::SpokenPhrase::render(QStringLiteral("one two"), scratch.path(), &error);
    ASSERT_FALSE(phrase.pcm.isEmpty()) << error.toStdString();
    harness = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(harness, nullptr) << error.toStdString();
    const qint64 application = harness->application().processId();

    // Before: the application talks to the bus that came up with the desktop.
    {
        Entry before(QStringLiteral("Before the restart"));
        ASSERT_TRUE(before.activate());
        const QString text = QStringLiteral("before the restart");
        ASSERT_TRUE(dictate(text)) << "the service sent no transcript";
        EXPECT_TRUE(before.holds(text, 10s)) << "the text did not land before the restart";
        // The bus restarts once the dictation has ended, so that what follows tells about the
        // bus alone.
        EXPECT_TRUE(hudGone()) << "the HUD stayed after the dictation";
    }

    // The bus is started again as a desktop starts it: by the session bus for the first program
    // that asks for its address, with the display in its environment, so the new launcher names
    // the new bus on the display too, where toolkits look first.
    QStringList display;
    for (const char* name : { "DISPLAY", "XAUTHORITY" }) {
        if (qEnvironmentVariableIsSet(name))
            display.append(QLatin1String(name) + u',' + qEnvironmentVariable(name));
    }
    int updated = -1;
    DesktopApplicationHarness::run(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.UpdateActivationEnvironment"),
            QStringLiteral("dict:string:string:") + display.join(u',') },
        &updated);
    ASSERT_EQ(updated, 0);
    const QString oldAddress = accessibilityBusAddress();
    ASSERT_FALSE(oldAddress.isEmpty());
    const QList<qint64> old = accessibilityBusProcesses();
    ASSERT_FALSE(old.isEmpty());
    for (const qint64 pid : old)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            const QList<qint64> left = accessibilityBusProcesses();
            return std::none_of(old.begin(), old.end(), [&](qint64 pid) { return left.contains(pid); });
        },
        10s))
        << "the accessibility bus did not go";
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            const QString address = accessibilityBusAddress();
            return !address.isEmpty() && address != oldAddress;
        },
        20s))
        << "no new accessibility bus came up";

    // After: a program started now joins the new bus, and the text lands in it.
    Entry after(QStringLiteral("After the restart"));
    ASSERT_TRUE(after.activate());
    const QString text = QStringLiteral("after the restart");
    ASSERT_TRUE(dictate(text)) << "the service sent no transcript";
    EXPECT_TRUE(after.holds(text, 10s)) << "the text did not land after the restart";
    // The next case finds the application as a user leaves it: with no dictation under way.
    EXPECT_TRUE(hudGone()) << "the HUD stayed after the dictation";
    EXPECT_EQ(harness->application().processId(), application) << "the application was restarted";
    EXPECT_EQ(harness->application().state(), QProcess::Running);
}

} // namespace
} // namespace vantro
