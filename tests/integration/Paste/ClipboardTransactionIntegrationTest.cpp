// The clipboard side of a paste against real X clients: a plain xcb owner holding the
// user's copy (so what it offers is exactly what we compare), Qt line edits that take the
// paste late or never, a stopped owner, and xterm as a terminal target.
#include "ClipboardTestPrograms.h"
#include "KeyboardFocus.h"

#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;
using test::ChildProgram;
using test::clipboardNow;
using test::clipboardOwner;
using test::ownerArguments;
using test::textLine;

QString targetWindow()
{
    return test::pasteTargetWindow();
}

// The user's copy: text/plain that is not UTF-8 and holds a NUL, a type that differs from
// the target's name, 32-bit data and an empty form.
const ClipboardContents userCopy {
    { "text/plain", "text/plain", 8, "plain \x00\xff\xfe tail \xc3("_ba },
    { "UTF8_STRING", "UTF8_STRING", 8, "plain ✓"_ba },
    { "image/png", "image/png", 8, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") },
    { "application/x-owner-ids", "CARDINAL", 32, QByteArray::fromHex("0100000002000000ffffffff") },
    { "COMPOUND_TEXT", "COMPOUND_TEXT", 8, ""_ba },
};

void pressReturn()
{
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    constexpr quint8 returnKey = 36;
    xcb_test_fake_input(c, XCB_KEY_PRESS, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_flush(c);
}

// The production pieces of a paste, over the real clipboard and keyboard.
struct Paste {
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::unique_ptr<TransientPasteInserter> inserter = std::make_unique<TransientPasteInserter>(
        std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
        std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);
};

class ClipboardTransactionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(targetWindow().isEmpty());
        ASSERT_FALSE(clipboardOwner().isEmpty());
    }
};

struct TargetCase {
    std::string name;
    QStringList targetArguments;
    QStringList refused;
    QString text;
    bool delivered;
    QList<Event> events;
    QString arrives; // the line edit's text afterwards; empty: nothing arrives
    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class ClipboardTransactionTargetTest : public testing::TestWithParam<TargetCase> { };

TEST_P(ClipboardTransactionTargetTest, DictationIsDeliveredOrKeptAndTheUserCopyComesBackExactly)
{
    const TargetCase& c = GetParam();
    ASSERT_FALSE(targetWindow().isEmpty());
    ChildProgram owner(clipboardOwner(), ownerArguments(userCopy, c.refused));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    ChildProgram target(targetWindow(), QStringList { u"--entry"_s } + c.targetArguments);
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));

    Paste paste;
    const bool delivered = test::runUntilFinished(paste.inserter->insert(c.text, target.pid()), 15s);

    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(paste.diagnostics->events, c.events);
    if (c.arrives.isEmpty()) {
        EXPECT_TRUE(target.waitForLine(u"PASTE-KEY"_s));
        EXPECT_TRUE(target.lines.filter(u"TEXT"_s).isEmpty()) << target.lines.join(u' ').toStdString();
    } else {
        EXPECT_TRUE(target.waitForLine(textLine(c.arrives)));
    }
    // The paste took the clipboard from the owner and gave back exactly what it offered.
    EXPECT_TRUE(owner.waitForLine(u"LOST"_s));
    EXPECT_EQ(clipboardNow(), std::optional(userCopy));
}

INSTANTIATE_TEST_SUITE_P(Targets, ClipboardTransactionTargetTest,
    testing::Values(TargetCase { "TargetThatPastesLate", { u"--late-paste"_s, u"1500"_s }, {},
                        u"héllo late 世界"_s, true, { Event::pasteAccepted }, u"héllo late 世界"_s },
        TargetCase { "TargetThatNeverReads", { u"--never-paste"_s }, {}, u"kept for the user"_s, false,
            { Event::pasteEventFailed }, {} },
        TargetCase { "OwnerWithAnUndeliverableType", {}, { u"application/x-never"_s }, u"still pasted"_s,
            true, { Event::pasteAccepted }, u"still pasted"_s },
        TargetCase { "BidiOverrideNeverArrives", {}, {}, u"pay \u202egnp.exe\u202c now \u2066x\u2069"_s, true,
            { Event::pasteAccepted }, u"pay gnp.exe now x"_s }),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

TEST_F(ClipboardTransactionTest, StoppedOwnerNeverBlocksTheMainThreadAndKeepsItsClipboard)
{
    ChildProgram owner(clipboardOwner(), ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    ChildProgram target(targetWindow(), { u"--entry"_s });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));
    ASSERT_EQ(::kill(owner.pid(), SIGSTOP), 0);

    // The longest stretch the event loop went without turning while the paste ran.
    QElapsedTimer sinceLastTurn;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(
        &ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceLastTurn.restart()); });
    Paste paste;
    sinceLastTurn.start();
    ticker.start();
    const bool delivered = test::runUntilFinished(paste.inserter->insert(u"not now"_s, target.pid()), 10s);
    longestGap = std::max(longestGap, sinceLastTurn.elapsed());
    ticker.stop();
    ::kill(owner.pid(), SIGCONT);

    EXPECT_FALSE(delivered);
    EXPECT_EQ(paste.diagnostics->events, QList<Event> { Event::pasteboardSnapshotFailed });
    EXPECT_LT(longestGap, 100);
    // Resumed, the owner first works through the requests that waited for it; then it answers
    // with the user's copy, still its own.
    std::optional<ClipboardContents> kept;
    EXPECT_TRUE(test::runUntil([&] { return (kept = clipboardNow()) == std::optional(userCopy); }, 10s));
    EXPECT_EQ(kept, std::optional(userCopy));
    EXPECT_FALSE(owner.lines.contains(u"LOST"_s));
    EXPECT_TRUE(target.lines.filter(u"TEXT"_s).isEmpty());
}

struct HostileOwnerCase {
    std::string name;
    QStringList ownerArguments; // besides the user's copy
    bool delivered;
    QList<Event> events;
    friend void PrintTo(const HostileOwnerCase& c, std::ostream* os) { *os << c.name; }
};

class ClipboardHostileOwnerTest : public testing::TestWithParam<HostileOwnerCase> { };

// The user's copy is saved within its bound however its owner behaves: a list of 300,000
// targets that are no atoms (300 times what is read of it) costs nothing noticeable and the
// copy still comes back exactly. The list is no longer, because writing it is the owner's and
// the X server's work, which on a starved machine can take the whole bound by itself;
// an owner that sends one target without end, as fast as it is taken, has the paste refused
// (the text is kept) rather than held up for ever with the copy growing in memory.
TEST_P(ClipboardHostileOwnerTest, TheCopyIsSavedWithinItsBoundOrThePasteIsRefused)
{
    const HostileOwnerCase& c = GetParam();
    // Declared first, so the owner is gone before the paste's reader is joined.
    Paste paste;
    ChildProgram owner(clipboardOwner(), ownerArguments(userCopy) + c.ownerArguments);
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    ChildProgram target(targetWindow(), { u"--entry"_s });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(test::runUntilFinished(paste.inserter->insert(u"past a hostile owner"_s, target.pid()), 10s),
        c.delivered);
    const qint64 insertion = elapsed.elapsed();
    std::printf("%s: the insertion took %lld ms\n", c.name.c_str(), static_cast<long long>(insertion));
    EXPECT_LT(insertion, 5000);
    EXPECT_EQ(paste.diagnostics->events, c.events);
    if (c.delivered) {
        EXPECT_TRUE(target.waitForLine(textLine(u"past a hostile owner"_s)));
        EXPECT_EQ(clipboardNow(), std::optional(userCopy));
    } else {
        EXPECT_FALSE(owner.lines.contains(u"LOST"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, ClipboardHostileOwnerTest,
    testing::Values(HostileOwnerCase { "ManyTargetsThatAreNoAtoms", { u"--padding"_s, u"300000"_s },
                        true, { Event::pasteAccepted } },
        HostileOwnerCase { "ATargetWithoutEnd", { u"--endless"_s, u"text/x-endless"_s }, false,
            { Event::pasteboardSnapshotFailed } }),
    [](const testing::TestParamInfo<HostileOwnerCase>& info) { return info.param.name; });

TEST_F(ClipboardTransactionTest, EmptyClipboardIsEmptyAgain)
{
    ChildProgram target(targetWindow(), { u"--entry"_s });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));
    ASSERT_EQ(clipboardNow(), std::optional(ClipboardContents {}));
    Paste paste;
    EXPECT_TRUE(
        test::runUntilFinished(paste.inserter->insert(u"on an empty clipboard"_s, target.pid()), 10s));
    EXPECT_TRUE(target.waitForLine(textLine(u"on an empty clipboard"_s)));
    EXPECT_EQ(clipboardNow(), std::optional(ClipboardContents {}));
}

TEST_F(ClipboardTransactionTest, TerminalNeverRunsADictatedLine)
{
    if (QStandardPaths::findExecutable(u"xterm"_s).isEmpty())
        GTEST_SKIP() << "xterm is not installed";
    QTemporaryDir directory;
    const QString output = directory.filePath(u"line"_s);
    // The shell in the terminal reads one line: a pasted line feed would end it early, the
    // way it would run a command.
    ChildProgram terminal(u"xterm"_s,
        { u"-u8"_s, u"-xrm"_s,
            u"XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)"_s, u"-e"_s,
            u"sh"_s, u"-c"_s, u"IFS= read -r line; printf %s \"$line\" > \"$0\""_s, output });
    ASSERT_TRUE(test::waitForKeyboardFocus(terminal.pid()));

    Paste paste;
    EXPECT_TRUE(test::runUntilFinished(
        paste.inserter->insert(u"echo one\necho two\n"_s, terminal.pid(), PasteChord::controlShiftV), 10s));
    EXPECT_EQ(paste.diagnostics->events, QList<Event> { Event::pasteAccepted });
    pressReturn();
    ASSERT_TRUE(terminal.waitForExit());
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "echo one echo two"_ba);
}

} // namespace
} // namespace vantro
