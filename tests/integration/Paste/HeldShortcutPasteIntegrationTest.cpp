// The dictation's second press, held as a person holds keys, on a real X server: this process
// grabs Ctrl+Alt+Space as the application does, and the insertion starts at the press, as the
// application's does once the final text is in. While the key is down the grab takes every key
// event, so the insertion waits before anything else: nothing reaches the field and the
// clipboard is not touched while the shortcut is held, the text lands once all of its keys are
// up, and a hand still on it after the bound gets nothing typed (the text goes back to the
// caller, with a notice and no failure). No paste key ever reaches this process.
#include "Platform/Accessibility/FakeAccessibilityDesktop.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Process/FakeProcessTable.h"
#include "Platform/Keyboard/X11ProductStandardShortcutRegistrar.h"
#include "Platform/Keyboard/X11ShortcutRelease.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;
using Modifier = ProductShortcut::Modifier;

// Keycodes of Xvfb's evdev keymap.
constexpr quint8 vKey = 55;
constexpr quint16 spaceKeyCode = 0x31;

// Keys through XTest from xdotool, a program of its own, as another client's keyboard.
bool xdotool(const QString& action, const QString& keys)
{
    return QProcess::execute(u"xdotool"_s, { action, keys }) == 0;
}

// Every key press of the V key that reaches this process, whatever window it is reported on.
class PasteKeyCounter final : public QAbstractNativeEventFilter {
public:
    PasteKeyCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~PasteKeyCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_key_press_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_KEY_PRESS
            && event->detail == vKey)
            ++presses;
        return false;
    }
    int presses = 0;
};

const QString dictated = u"held 世界"_s;

// Runs the event loop until `timer` reads `at`.
void runUntilElapsed(const QElapsedTimer& timer, std::chrono::milliseconds at)
{
    test::runFor(std::chrono::milliseconds(std::max<qint64>(0, at.count() - timer.elapsed())));
}

TEST(HeldShortcutPasteIntegrationTest, TheKeysGoOutOnlyOnceTheShortcutIsUp)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PASTE_TARGET_WINDOW"));
    const QString helper = qEnvironmentVariable("PASTE_TARGET_WINDOW");
    struct Case {
        const char* name;
        // Let go of after the press, in this order; the paste's outcome.
        std::chrono::milliseconds keyUp;
        std::chrono::milliseconds modifiersUp;
        bool typed;
    };
    const Case cases[] = {
        { "a short hold", 150ms, 150ms, true },
        { "held a second", 1000ms, 1000ms, true },
        // The grab ends with the key; the modifiers still count as the shortcut's.
        { "the key let go first, the modifiers later", 300ms, 900ms, true },
        { "held past the bound", FocusedTextTargetHandler::shortcutReleaseBound + 800ms,
            FocusedTextTargetHandler::shortcutReleaseBound + 800ms, false },
    };

    X11ProductStandardShortcutRegistrar shortcut;
    int presses = 0;
    ASSERT_TRUE(shortcut
                    .start(*ProductShortcut::make(ProductShortcut::Key::standard(spaceKeyCode, u"Space"_s),
                               { Modifier::control, Modifier::option }),
                        [&] { ++presses; })
                    .isRegistered());
    PasteKeyCounter pasteKeys;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChildProgram holder(helper, { u"--hold-clipboard"_s });
        ASSERT_TRUE(holder.waitForLine(u"READY"_s));
        const QMap<QString, QByteArray> original = test::printedFormats(holder.lines);
        test::ChildProgram target(helper, { u"--entry"_s });
        ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));
        const auto typedSoFar = [&] {
            target.waitForLine(u"(nothing)"_s, 50ms);
            return target.lines.filter(QRegularExpression(u"^TEXT ."_s));
        };

        // The target's field as its accessibility tree would show it.
        const qint32 pid = static_cast<qint32>(target.pid());
        auto desktop = std::make_shared<FakeAccessibilityDesktop>();
        desktop->frontmost = pid;
        desktop->applications[pid] = FakeAccessibilityDesktop::Application { u"/entry"_s, u"/window"_s };
        AccessibleElementAttributes entry;
        entry.role = u"AXTextField"_s;
        entry.enabled = true;
        entry.valueSettable = true;
        desktop->objects[u"/entry"_s] = FakeAccessibilityDesktop::Object { pid, entry, {}, {} };
        auto processes = std::make_shared<FakeProcessTable>();
        processes->parents = { { pid, 1 } };
        auto diagnostics = std::make_shared<FakeInsertionDiagnosticRecorder>();
        auto clipboard = std::make_shared<X11ClipboardSelection>();
        auto inserter = std::make_shared<TransientPasteInserter>(std::make_shared<SystemPasteboardTransaction>(clipboard),
            std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);
        FocusedTextTargetHandler::Collaborators collaborators { desktop, processes, diagnostics, inserter };
        collaborators.shortcutRelease = X11ShortcutRelease::application();
        FocusedTextTargetHandler handler(std::move(collaborators));
        const DictationTargetCaptureOutcome captured = test::runUntilFinished(handler.capture());
        ASSERT_TRUE(captured.target());
        diagnostics->events.clear();

        // The stop press, held; the paste starts as soon as the shortcut fires.
        const int pressesBefore = presses;
        ASSERT_TRUE(xdotool(u"keydown"_s, u"ctrl+alt+space"_s));
        QElapsedTimer held;
        held.start();
        const auto up = qScopeGuard([] { xdotool(u"keyup"_s, u"ctrl+alt+space"_s); });
        ASSERT_TRUE(test::runUntil([&] { return presses > pressesBefore; }, 5s))
            << "the shortcut did not fire";
        QCoro::Task<bool> inserting = handler.insert(dictated, *captured.target());

        // While the key is down: nothing typed, the clipboard untouched, the paste still waiting.
        runUntilElapsed(held, c.keyUp);
        if (c.typed)
            EXPECT_FALSE(inserting.isReady());
        else
            EXPECT_TRUE(inserting.isReady()) << "the paste did not give up with the keys still down";
        EXPECT_EQ(typedSoFar(), QStringList {});
        EXPECT_FALSE(inserter->lastSteps().clipboardSet) << "the clipboard was taken with the keys down";
        ASSERT_TRUE(xdotool(u"keyup"_s, u"space"_s));
        runUntilElapsed(held, c.modifiersUp);
        if (c.typed) {
            EXPECT_FALSE(inserting.isReady()) << "the keys went out with the modifiers down";
            EXPECT_EQ(typedSoFar(), QStringList {});
        }
        ASSERT_TRUE(xdotool(u"keyup"_s, u"ctrl+alt"_s));
        const qint64 letGo = held.elapsed();

        if (c.typed) {
            const QString typed = u"TEXT "_s + QString::fromLatin1(dictated.toUtf8().toHex());
            EXPECT_TRUE(test::runUntil([&] { return target.waitForLine(typed, 1ms); }, 10s));
            std::printf("%s: typed %lld ms after the last key came up\n", c.name,
                static_cast<long long>(held.elapsed() - letGo));
        }
        EXPECT_EQ(test::runUntilFinished(std::move(inserting), 10s), c.typed);
        if (c.typed) {
            EXPECT_EQ(diagnostics->events, (QList<Event> { Event::pasteFallbackStarted, Event::pasteAccepted }));
            EXPECT_TRUE(diagnostics->notices.isEmpty());
        } else {
            // Given up on at the bound, with the keys still down: no failure, only a notice.
            EXPECT_TRUE(diagnostics->events.isEmpty());
            EXPECT_EQ(diagnostics->notices, QList<InsertionNotice> { InsertionNotice::shortcutStillHeld });
            test::runFor(500ms);
            EXPECT_EQ(typedSoFar(), QStringList {});
        }
        EXPECT_FALSE(inserter->activeTransactionIdentifier());
        test::ChildProgram dump(helper, { u"--dump-clipboard"_s });
        ASSERT_TRUE(dump.waitForLine(u"END"_s));
        const QMap<QString, QByteArray> restored = test::printedFormats(dump.lines);
        for (const QString& type : { u"text/plain"_s, u"text/html"_s, u"image/png"_s }) {
            SCOPED_TRACE(type.toStdString());
            EXPECT_EQ(restored.value(type).toHex(), original.value(type).toHex());
        }
        EXPECT_EQ(pasteKeys.presses, 0) << "a paste key reached the shortcut's own process";
        std::fflush(stdout);
    }
    shortcut.stop();
}

} // namespace
} // namespace vantro
