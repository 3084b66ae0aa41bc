// Pastes into real applications on an X server with a window manager: a Qt line edit in a
// program of its own and a GTK entry (yad). A third program holds the user's clipboard with
// plain text, HTML and a PNG; after the paste the clipboard must offer those bytes again.
// Each target is tried plain, with the dictation shortcut's modifiers still held down, and
// with a us,ru keymap on its Russian group.
#include "KeyboardFocus.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// xkb.h names a member "explicit"; the usual way to include it from C++.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Qt's own connection carries our XTest input; the keycodes are the evdev ones of Xvfb.
constexpr quint8 leftControl = 37;
constexpr quint8 leftAlt = 64;
constexpr quint8 returnKey = 36;

void fakeKey(quint8 type, quint8 keycode)
{
    xcb_test_fake_input(connection(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_flush(connection());
}

bool setKeymap(const QString& layouts)
{
    return QProcess::execute(u"setxkbmap"_s, { u"-layout"_s, layouts }) == 0;
}

bool lockGroup(quint8 group)
{
    const xcb_void_cookie_t cookie
        = xcb_xkb_latch_lock_state_checked(connection(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection(), cookie), &std::free);
    return !error;
}

quint8 lockedGroup()
{
    std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> state(
        xcb_xkb_get_state_reply(
            connection(), xcb_xkb_get_state(connection(), XCB_XKB_ID_USE_CORE_KBD), nullptr),
        &std::free);
    return state ? state->lockedGroup : 0xFF;
}

using test::ChildProgram;

QString helper()
{
    return qEnvironmentVariable("PASTE_TARGET_WINDOW");
}

enum class Target { qtLineEdit, gtkEntry };
enum class Situation { plain, modifiersHeld, russianGroup };

struct PasteCase {
    std::string name;
    Target target;
    Situation situation;
    friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

class TransientPasteIntegrationTest : public testing::TestWithParam<PasteCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(helper().isEmpty());
        ASSERT_TRUE(setKeymap(u"us"_s));
    }
    void TearDown() override
    {
        // A failed case must not leave keys down for the next one.
        for (const quint8 code : XTestPasteCommandPoster::pressedModifierKeycodes(connection()))
            fakeKey(XCB_KEY_RELEASE, code);
        lockGroup(0);
        setKeymap(u"us"_s);
    }
};

const QString dictated = u"héllo 世界"_s;

TEST_P(TransientPasteIntegrationTest, TextArrivesAndTheUserClipboardComesBack)
{
    const PasteCase& c = GetParam();
    if (c.target == Target::gtkEntry && QStandardPaths::findExecutable(u"yad"_s).isEmpty())
        GTEST_SKIP() << "yad is not installed";
    if (c.situation == Situation::russianGroup)
        ASSERT_TRUE(setKeymap(u"us,ru"_s));

    ChildProgram holder(helper(), { u"--hold-clipboard"_s });
    ASSERT_TRUE(holder.waitForLine(u"READY"_s));
    const QMap<QString, QByteArray> original = test::printedFormats(holder.lines);
    ASSERT_TRUE(original.contains(u"text/html"_s) && original.contains(u"image/png"_s)
        && original.contains(u"text/plain"_s));

    std::unique_ptr<ChildProgram> target;
    if (c.target == Target::qtLineEdit) {
        target = std::make_unique<ChildProgram>(helper(), QStringList { u"--entry"_s });
        ASSERT_TRUE(target->waitForLine(u"FOCUSED"_s));
    } else {
        target = std::make_unique<ChildProgram>(
            u"yad"_s, QStringList { u"--entry"_s, u"--title=paste target"_s });
        // yad has no readiness signal: wait until the keyboard is its window's.
        ASSERT_TRUE(test::waitForKeyboardFocus(target->pid()));
    }

    if (c.situation == Situation::russianGroup) {
        ASSERT_TRUE(lockGroup(1));
        ASSERT_EQ(lockedGroup(), 1);
    }
    if (c.situation == Situation::modifiersHeld) {
        fakeKey(XCB_KEY_PRESS, leftControl);
        fakeKey(XCB_KEY_PRESS, leftAlt);
        ASSERT_EQ(XTestPasteCommandPoster::pressedModifierKeycodes(connection()).size(), 2);
    }

    auto diagnostics = std::make_shared<FakeInsertionDiagnosticRecorder>();
    TransientPasteInserter inserter(
        std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
        std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);
    QCoro::Task<bool> inserting = inserter.insert(dictated, static_cast<qint32>(target->pid()));
    // Done once the target has fetched the text and the user's clipboard is back.
    ASSERT_TRUE(test::runUntilFinished(std::move(inserting), 10s));
    EXPECT_EQ(
        diagnostics->events, QList<InsertionDiagnosticEvent> { InsertionDiagnosticEvent::pasteAccepted });
    EXPECT_TRUE(XTestPasteCommandPoster::pressedModifierKeycodes(connection()).isEmpty());

    if (c.target == Target::qtLineEdit) {
        EXPECT_TRUE(target->waitForLine(u"TEXT "_s + QString::fromLatin1(dictated.toUtf8().toHex())));
    } else {
        // yad prints the entry's text when Return is pressed. It was sent the text before
        // the key, and takes it in as it reads the answer, before it reads the key.
        lockGroup(0);
        fakeKey(XCB_KEY_PRESS, returnKey);
        fakeKey(XCB_KEY_RELEASE, returnKey);
        ASSERT_TRUE(target->waitForExit());
        EXPECT_EQ(target->lines, QStringList { dictated });
    }

    EXPECT_FALSE(inserter.activeTransactionIdentifier());
    ChildProgram dump(helper(), { u"--dump-clipboard"_s });
    ASSERT_TRUE(dump.waitForLine(u"END"_s));
    const QMap<QString, QByteArray> restored = test::printedFormats(dump.lines);
    for (const QString& type : { u"text/plain"_s, u"text/html"_s, u"image/png"_s }) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(restored.value(type).toHex(), original.value(type).toHex());
    }
    EXPECT_FALSE(restored.contains(u"org.nspasteboard.TransientType"_s));
    EXPECT_TRUE(XTestPasteCommandPoster::pressedModifierKeycodes(connection()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Targets, TransientPasteIntegrationTest,
    testing::Values(PasteCase { "QtPlain", Target::qtLineEdit, Situation::plain },
        PasteCase { "QtModifiersHeld", Target::qtLineEdit, Situation::modifiersHeld },
        PasteCase { "QtRussianGroup", Target::qtLineEdit, Situation::russianGroup },
        PasteCase { "GtkPlain", Target::gtkEntry, Situation::plain },
        PasteCase { "GtkModifiersHeld", Target::gtkEntry, Situation::modifiersHeld },
        PasteCase { "GtkRussianGroup", Target::gtkEntry, Situation::russianGroup }),
    [](const testing::TestParamInfo<PasteCase>& info) { return info.param.name; });

TEST(TransientPasteControlCharactersTest, EscapeSequencesAndNulNeverReachTheTarget)
{
    ASSERT_FALSE(helper().isEmpty());
    ChildProgram target(helper(), { u"--entry"_s });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));
    auto diagnostics = std::make_shared<FakeInsertionDiagnosticRecorder>();
    TransientPasteInserter inserter(
        std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
        std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);
    QString text = u"a\x1b[2Jb"_s;
    text.append(QChar(u'\0'));
    text.append(u"c\x07 世"_s);
    QCoro::Task<bool> inserting = inserter.insert(text, static_cast<qint32>(target.pid()));
    EXPECT_TRUE(target.waitForLine(u"TEXT "_s + QString::fromLatin1(u"a[2Jbc 世"_s.toUtf8().toHex())));
    EXPECT_TRUE(test::runUntilFinished(std::move(inserting), 10s));
}

} // namespace
} // namespace vantro
