// The user's clipboard across the application's end, with the clipboard tools people run. A
// program that is still running holds the user's copy (text under two names, an image and a
// type of its own); a dictation is pasted into a GTK application, which takes the clipboard
// for a moment and puts the copy back, so that from then on the copy lives in the
// application. Then the application quits. Afterwards every type the user had reads back
// byte for byte: from the clipboard manager when one runs (xfsettingsd), otherwise from the
// clipboard keeper the application leaves behind (history tools such as CopyQ, Parcellite and
// Diodon are no managers), and the keeper ends as soon as another program takes the clipboard.
// The same holds for what the result window's Copy put on the clipboard.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"
#include "EntryApplication.h"
#include "VirtualMicrophone.h"

#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Clipboard/X11WindowProcess.h"
#include "support/ChildProgram.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::ChildProgram;
using test::DesktopApplicationHarness;

// The user's copy. The text ends in a line break that a tool converting text would turn
// into "\r\n"; the image and the program's own type are what text-only tools lose.
const ClipboardContents userCopy {
    { "UTF8_STRING", "UTF8_STRING", 8, "the user's own copy ✓\n"_ba },
    { "text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, "the user's own copy ✓\n"_ba },
    { "image/png", "image/png", 8, QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001") },
    { "application/x-editor-state", "application/x-editor-state", 8, "\x01\x00\xfe"_ba },
};

const QStringList fallbackCopyButtons { u"Copy & Close"_s, u"复制并关闭"_s };

QStringList ownerArguments(const ClipboardContents& contents)
{
    QStringList arguments { u"--report"_s };
    for (const ClipboardTarget& target : contents) {
        arguments << u"--target"_s << QString::fromLatin1(target.name) << QString::fromLatin1(target.type)
                  << QString::number(target.format) << QString::fromLatin1(target.bytes.toHex());
    }
    return arguments;
}

// Every form by its name, so that a manager that lists the forms in another order compares
// equal; type, element size and bytes must match.
QMap<QByteArray, ClipboardTarget> byName(const ClipboardContents& contents)
{
    QMap<QByteArray, ClipboardTarget> forms;
    for (const ClipboardTarget& target : contents)
        forms.insert(target.name, target);
    return forms;
}

std::string describe(const std::optional<ClipboardContents>& contents)
{
    if (!contents)
        return "nothing readable";
    std::string text;
    for (const ClipboardTarget& target : byName(*contents))
        text += target.name.toStdString() + " (" + target.type.toStdString() + ", "
            + std::to_string(target.format) + ") " + target.bytes.toHex().toStdString() + "; ";
    return text.empty() ? "an empty clipboard" : text;
}

std::string readable()
{
    return describe(readX11Clipboard({}, 3s));
}

// The process that owns `selection` now.
std::optional<qint32> selectionOwnerProcess(const char* selection)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<qint32> pid;
    if (!xcb_connection_has_error(c)) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(selection)), selection), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* reply
                = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            if (reply && reply->owner != XCB_WINDOW_NONE)
                pid = x11WindowProcess(c, reply->owner);
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return pid;
}

// Gone, ended and waiting to be reaped by whoever inherited it, or past the point of no return:
// its memory already given back (a starved machine may take seconds to finish the exit).
bool ended(qint32 pid)
{
    const QList<QByteArray> fields = test::processStatFields(pid);
    return fields.isEmpty() || fields[0] == "Z" || (fields.size() > 20 && fields[20] == "0");
}

// The clipboard keeper's name as the process table shows it (cut to 15 characters).
const QByteArray keeperCommand = "vantro-clipboar";

enum class Tool { none, copyq, parcellite, diodon, xfsettingsd };

// A clipboard tool as a user runs it, for the length of one case: CopyQ's server, Parcellite,
// Diodon (history tools that read every new clipboard) or xfsettingsd (a clipboard manager).
class ClipboardTool {
public:
    explicit ClipboardTool(Tool tool)
        : m_tool(tool)
    {
        static const QMap<Tool, QStringList> commands {
            // The server in the foreground: the same process `copyq --start-server` leaves
            // behind, but a child of the test that it can reap.
            { Tool::copyq, { u"copyq"_s } },
            { Tool::parcellite, { u"parcellite"_s, u"--no-icon"_s } },
            { Tool::diodon, { u"diodon"_s } },
            { Tool::xfsettingsd, { u"xfsettingsd"_s, u"--no-daemon"_s, u"--sm-client-disable"_s } },
        };
        if (tool == Tool::none)
            return;
        const QStringList command = commands.value(tool);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(command.first(), command.mid(1));
        m_process.waitForStarted(5000);
    }

    ~ClipboardTool()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (m_tool == Tool::copyq)
            DesktopApplicationHarness::run(u"copyq"_s, { u"exit"_s });
        else
            m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool running() const { return m_tool == Tool::none || m_process.state() == QProcess::Running; }
    bool isManager() const { return m_tool == Tool::xfsettingsd; }
    bool readsEveryClipboard() const { return m_tool != Tool::none && m_tool != Tool::xfsettingsd; }
    qint64 pid() const { return m_process.processId(); }

private:
    Tool m_tool;
    QProcess m_process;
};

struct QuitCase {
    std::string name;
    Tool tool;
    bool withKeys; // Ctrl+Q in the main window; otherwise SIGTERM, as a session's logout
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};

class ClipboardAtQuitEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("CLIPBOARD_OWNER"));
        QString error;
        app = DesktopApplicationHarness::signedInAndReady(&error); // launched again after a quit
        ASSERT_NE(app, nullptr) << error.toStdString();
    }

    void TearDown() override
    {
        if (!app)
            return;
        if (HasFailure())
            app->reportFailure(
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        app->emulator().setFaults({});
    }

    int count(const char* key) const { return app->emulator().status().value(QLatin1String(key)).toInt(); }

    // Presses the shortcut, waits until the dictation streams audio, lets the microphone hear
    // a voice (a dictation of silence ends without text) and presses it again; `afterStop`
    // runs just after the second press. The service answers with `scripted`.
    void dictate(const QString& scripted, int finalDelayMs = 0, const std::function<void()>& afterStop = {})
    {
        QJsonObject faults { { u"transcript"_s, scripted } };
        if (finalDelayMs > 0)
            faults.insert(u"finalDelayMs"_s, finalDelayMs);
        app->emulator().setFaults(faults);
        const int listening = count("dictationsWithAudio");
        app->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
        ASSERT_TRUE(
            DesktopApplicationHarness::waitFor([&] { return count("dictationsWithAudio") > listening; }, 10s))
            << "the shortcut started no dictation";
        test::VirtualMicrophone microphone;
        ASSERT_TRUE(microphone.startPlaying(voice())) << microphone.error().toStdString();
        ASSERT_TRUE(microphone.waitUntilPlayed(10s)) << microphone.error().toStdString();
        app->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
        if (afterStop)
            afterStop();
    }

    // Half a second of a steady tone as loud as speech near the microphone (about -20 dBFS):
    // what is said does not matter here, the service's words are scripted.
    static QByteArray voice()
    {
        QByteArray pcm(16000, Qt::Uninitialized);
        for (int i = 0; i < 8000; ++i) {
            const auto sample = static_cast<qint16>(4600 * std::sin(2 * M_PI * 220 * i / 16000.0));
            std::memcpy(pcm.data() + 2 * i, &sample, 2);
        }
        return pcm;
    }

    // After the quit: every form of `expected` reads back, from a manager when `manager`,
    // otherwise from the keeper, which ends once another program copies.
    void expectKeptAfterTheQuit(const ClipboardContents& expected, const ClipboardTool& tool)
    {
        const std::optional<qint32> holder = selectionOwnerProcess("CLIPBOARD");
        ASSERT_TRUE(holder) << "nobody owns the clipboard";
        EXPECT_EQ(readable(), describe(expected));
        if (tool.isManager()) {
            EXPECT_EQ(holder, selectionOwnerProcess("CLIPBOARD_MANAGER"))
                << test::processCommand(*holder).toStdString();
            return;
        }
        ASSERT_EQ(test::processCommand(*holder), keeperCommand);
        ChildProgram copier(
            qEnvironmentVariable("CLIPBOARD_OWNER"), ownerArguments(plainTextTargets(u"new"_s)));
        ASSERT_TRUE(copier.waitForLine(u"READY"_s));
        EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return ended(*holder); }, 5s))
            << "the keeper still runs after another program took the clipboard: "
            << test::describeProcess(*holder).toStdString() << "; the clipboard's owner is "
            << selectionOwnerProcess("CLIPBOARD").value_or(0);
        EXPECT_EQ(readable(), describe(plainTextTargets(u"new"_s)));
    }

    bool quit(bool withKeys) { return withKeys ? app->quitWithKeys() : app->quit(); }

    DesktopApplicationHarness* app = nullptr;
};

class ClipboardToolAtQuitTest : public ClipboardAtQuitEndToEndTest,
                                public ::testing::WithParamInterface<QuitCase> { };

TEST_P(ClipboardToolAtQuitTest, EveryTypeOfTheUserCopyOutlivesTheApplication)
{
    const QuitCase& c = GetParam();
    ClipboardTool tool(c.tool);
    ASSERT_TRUE(tool.running()) << "the clipboard tool did not start";
    if (tool.isManager()) {
        ASSERT_TRUE(DesktopApplicationHarness::waitFor(
            [&] { return selectionOwnerProcess("CLIPBOARD_MANAGER") == tool.pid(); }, 10s))
            << "the manager did not take CLIPBOARD_MANAGER";
    }

    // The program that copied; with a history tool, copied again until the tool, which may
    // still be starting, has read the copy by itself.
    std::unique_ptr<ChildProgram> owner;
    const auto readByTheTool = [&] {
        for (const QString& line : owner->lines) {
            if (line.startsWith(u"SERVED "_s) && !line.endsWith(u" %1"_s.arg(::getpid())))
                return true;
        }
        return false;
    };
    const auto copy = [&] {
        owner.reset();
        owner = std::make_unique<ChildProgram>(
            qEnvironmentVariable("CLIPBOARD_OWNER"), ownerArguments(userCopy));
        return owner->waitForLine(u"READY"_s)
            && (!tool.readsEveryClipboard() || DesktopApplicationHarness::waitFor(readByTheTool, 3s));
    };
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(copy, 20s)) << "the history tool never read the clipboard";
    ASSERT_EQ(readable(), describe(userCopy));

    // Started after the onboarding turned the accessibility bus on, as the capture wants.
    test::EntryApplication target(u"Clipboard target"_s);
    ASSERT_TRUE(target.start()) << target.error().toStdString();
    ASSERT_TRUE(target.activate()) << "the target did not take the focus";
    const QString scripted = u"pasted before the quit"_s;
    dictate(scripted);
    if (HasFailure())
        return;
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return target.text() == scripted; }, 10s))
        << "the target holds \"" << target.text().toStdString() << "\"";
    EXPECT_TRUE(owner->waitForLine(u"LOST"_s)) << "the paste did not take the clipboard";
    // The copy is back, served by the application now, while the program that made it runs.
    const qint32 application = static_cast<qint32>(app->application().processId());
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return selectionOwnerProcess("CLIPBOARD") == application && readable() == describe(userCopy); },
        5s))
        << readable();

    ASSERT_TRUE(quit(c.withKeys)) << app->error().toStdString();
    expectKeptAfterTheQuit(userCopy, tool);
}

INSTANTIATE_TEST_SUITE_P(Tools, ClipboardToolAtQuitTest,
    ::testing::Values(QuitCase { "NoToolCtrlQ", Tool::none, true },
        QuitCase { "NoToolSigterm", Tool::none, false }, QuitCase { "CopyQCtrlQ", Tool::copyq, true },
        QuitCase { "CopyQSigterm", Tool::copyq, false },
        QuitCase { "ParcelliteCtrlQ", Tool::parcellite, true },
        QuitCase { "ParcelliteSigterm", Tool::parcellite, false },
        QuitCase { "DiodonCtrlQ", Tool::diodon, true }, QuitCase { "DiodonSigterm", Tool::diodon, false },
        QuitCase { "XfsettingsdCtrlQ", Tool::xfsettingsd, true },
        QuitCase { "XfsettingsdSigterm", Tool::xfsettingsd, false }),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

// The focus moves to another application before the final text arrives: the text waits in the
// result window, whose Copy puts it on the clipboard. Another client reads it there, and still
// after the application quit.
TEST_F(ClipboardAtQuitEndToEndTest, TheResultWindowsCopyIsReadableAndOutlivesTheApplication)
{
    ClipboardTool none(Tool::none);
    test::EntryApplication target(u"Clipboard target"_s);
    test::EntryApplication other(u"Another application"_s);
    ASSERT_TRUE(target.start()) << target.error().toStdString();
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_TRUE(target.activate());

    const QString scripted = u"kept in the result window ✓"_s;
    bool moved = false;
    dictate(scripted, 3000, [&] { moved = other.activate(); });
    ASSERT_TRUE(moved) << "the focus did not move to the other application";
    const qint64 application = app->application().processId();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            for (const test::AccessibleNode& node : test::accessibleSnapshot(application)) {
                if (node.role == u"push button" && fallbackCopyButtons.contains(node.name))
                    return true;
            }
            return false;
        },
        15s))
        << "the result window did not show";
    ASSERT_TRUE(test::pressAccessibleButton(application, fallbackCopyButtons));

    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return readable() == describe(plainTextTargets(scripted)); }, 5s))
        << readable();
    EXPECT_EQ(selectionOwnerProcess("CLIPBOARD"), std::optional(static_cast<qint32>(application)));
    EXPECT_EQ(other.text(), QString());

    ASSERT_TRUE(quit(false)) << app->error().toStdString();
    expectKeptAfterTheQuit(plainTextTargets(scripted), none);
}

// The application quits while its paste waits for a target that has not asked for the text
// yet: the user's copy is put back at once and kept, never the dictation.
TEST_F(ClipboardAtQuitEndToEndTest, AQuitDuringAPasteKeepsTheUserCopy)
{
    ClipboardTool none(Tool::none);
    ChildProgram owner(qEnvironmentVariable("CLIPBOARD_OWNER"), ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    // A Qt line edit that takes the paste keys but never the text, on the accessibility bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    ChildProgram target(
        qEnvironmentVariable("PASTE_TARGET_WINDOW"), { u"--entry"_s, u"--never-paste"_s }, environment);
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));
    dictate(u"never fetched"_s);
    ASSERT_TRUE(target.waitForLine(u"PASTE-KEY"_s));
    ASSERT_TRUE(owner.waitForLine(u"LOST"_s));

    ASSERT_TRUE(quit(true)) << app->error().toStdString();
    expectKeptAfterTheQuit(userCopy, none);
    EXPECT_TRUE(target.lines.filter(u"TEXT"_s).isEmpty());
}

} // namespace
} // namespace vantro
