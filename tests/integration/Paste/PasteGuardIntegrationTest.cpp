// The paste keys against what the X server says as they go out, on a real server with a window
// manager: two line edits in programs of their own, the keyboard given to one or the other, and
// the clipboard ours or taken by another client. The keys reach the window they are meant for, and go nowhere when
// the keyboard is elsewhere or the clipboard is someone else's.
#include "KeyboardFocus.h"
#include "XServerClients.h"

#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::ChildProgram;

QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    process.waitForFinished(5000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// A line edit of its own, with the keyboard, and its top-level window as the window manager
// names it active.
struct Target {
    ChildProgram program { qEnvironmentVariable("PASTE_TARGET_WINDOW"), { u"--entry"_s } };
    quint32 window = 0;

    bool start()
    {
        if (!program.waitForLine(u"FOCUSED"_s) || !test::waitForKeyboardFocus(program.pid()))
            return false;
        window = xdotool({ u"getactivewindow"_s }).toUInt();
        return window != 0;
    }
    bool activate() const
    {
        xdotool({ u"windowactivate"_s, u"--sync"_s, QString::number(window) });
        return test::waitForKeyboardFocus(program.pid());
    }
    // Whether anything was typed into it.
    bool typedInto()
    {
        program.waitForLine(u"(nothing)"_s, 300ms);
        return !program.lines.filter(QRegularExpression(u"^TEXT ."_s)).isEmpty();
    }
};

TEST(PasteGuardIntegrationTest, TheKeysGoOnlyWhereTheServerSaysTheKeyboardAndTheClipboardAre)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PASTE_TARGET_WINDOW"));
    XTestPasteCommandPoster poster;
    X11ClipboardSelection clipboard(QString {});
    const std::optional<qint64> owned
        = clipboard.own({ { "UTF8_STRING", "UTF8_STRING", 8, "guarded paste"_ba } });
    ASSERT_TRUE(owned);
    ASSERT_TRUE(test::runUntil([&] { return clipboard.ownerWindow().has_value(); }, 5s));
    // Until the server holds our window as the clipboard's owner.
    test::runFor(300ms);

    Target meant;
    ASSERT_TRUE(meant.start());
    Target other;
    ASSERT_TRUE(other.start());
    const auto send = [&](const PasteGuard& guard) {
        return test::runUntilFinished(poster.post(PasteChord::controlV, guard), 10s);
    };

    SCOPED_TRACE("the keyboard in another window");
    EXPECT_EQ(send({ meant.window, clipboard.ownerWindow() }), PasteKeysOutcome::focusElsewhere);
    EXPECT_FALSE(other.typedInto());
    EXPECT_FALSE(meant.typedInto());

    SCOPED_TRACE("the keyboard in the window meant");
    ASSERT_TRUE(meant.activate());
    EXPECT_EQ(send({ meant.window, clipboard.ownerWindow() }), PasteKeysOutcome::sent);
    EXPECT_TRUE(meant.program.waitForLine(u"TEXT "_s + QString::fromLatin1("guarded paste"_ba.toHex())));
    EXPECT_FALSE(other.typedInto());

    SCOPED_TRACE("the clipboard taken by another client");
    meant.program.lines.clear();
    test::InstantCopier copier;
    ASSERT_NE(copier.take(), XCB_CURRENT_TIME);
    EXPECT_EQ(send({ meant.window, clipboard.ownerWindow() }), PasteKeysOutcome::clipboardTaken);
    EXPECT_FALSE(meant.typedInto());
}

} // namespace
} // namespace vantro
