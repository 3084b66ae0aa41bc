// Captures the focused field of real applications over the accessibility bus, with a
// window manager deciding which window is active, and pastes through the continuity check:
// a GTK entry (yad) and a Qt line edit in a program of its own.
#include "Domain/ProductShortcut.h"
#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Platform/Keyboard/X11ProductStandardShortcutRegistrar.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "integration/Paste/KeyboardFocus.h"
#include "support/ChildProgram.h"
#include "support/DesktopThread.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;

constexpr quint8 returnKey = 36;
// Space, as the shortcut names its key.
constexpr quint16 spaceKey = 0x31;

void pressReturn()
{
    xcb_connection_t* connection
        = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_test_fake_input(connection, XCB_KEY_PRESS, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_test_fake_input(connection, XCB_KEY_RELEASE, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_flush(connection);
}

// A program with the accessibility bridge on, so the desktop's accessibility bus sees it.
class Child : public test::ChildProgram {
public:
    Child(const QString& program, const QStringList& arguments)
        : ChildProgram(program, arguments, accessibleEnvironment())
    {
    }

    // Until the window manager has made this program's window the active one (a first start
    // on a loaded machine included).
    bool waitUntilActive(AccessibilityDesktop& desktop)
    {
        return test::runUntil([&] { return desktop.frontmostProcessIdentifier() == pid(); }, 30s);
    }

private:
    static QProcessEnvironment accessibleEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        environment.remove(u"NO_AT_BRIDGE"_s);
        return environment;
    }
};

class FocusCaptureIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PASTE_TARGET_WINDOW"));
        if (QStandardPaths::findExecutable(u"yad"_s).isEmpty())
            GTEST_SKIP() << "yad is not installed";
        desktop = std::make_shared<AtspiAccessibilityDesktop>();
        // Toolkits started from here on build their accessibility trees.
        desktop->prepareAccessibility(0);
        handler = std::make_unique<FocusedTextTargetHandler>(FocusedTextTargetHandler::Collaborators {
            desktop, std::make_shared<ProcfsProcessTable>(), diagnostics, {}, {}, {}, {} });
    }

    // Captures until the freshly started application has registered on the bus.
    DictationTargetCaptureOutcome captureWhenReady()
    {
        DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
        test::runUntil(
            [&] {
                diagnostics->events.clear();
                outcome = test::runUntilFinished(handler->capture());
                return outcome.kind() != DictationTargetCaptureOutcome::Kind::unavailable;
            },
            10s);
        return outcome;
    }

    static QString helper() { return qEnvironmentVariable("PASTE_TARGET_WINDOW"); }

    std::shared_ptr<AtspiAccessibilityDesktop> desktop;
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::unique_ptr<FocusedTextTargetHandler> handler;
};

const QString dictated = u"héllo 世界"_s;
constexpr std::chrono::milliseconds budget = FocusedTextTargetChecks::lookUpBound;

TEST_F(FocusCaptureIntegrationTest, GtkEntryIsCapturedAndReceivesTheText)
{
    // The accessibility bus is found without the caller waiting: a moment after the start.
    ASSERT_TRUE(test::runUntil([&] { return desktop->isTrusted(); }, 10s));
    Child yad(u"yad"_s, { u"--entry"_s, u"--title=gtk target"_s });
    ASSERT_TRUE(yad.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome outcome = captureWhenReady();
    ASSERT_NE(outcome.target(), std::nullopt) << testing::PrintToString(diagnostics->events);
    EXPECT_EQ(outcome.target()->processIdentifier, yad.pid());

    diagnostics->events.clear();
    EXPECT_TRUE(test::runUntilFinished(handler->insert(dictated, *outcome.target()), 10s));
    EXPECT_EQ(diagnostics->events, (QList<Event> { Event::pasteFallbackStarted, Event::pasteAccepted }));
    // yad was sent the text before the key, and takes it in as it reads the answer.
    pressReturn();
    ASSERT_TRUE(yad.waitForExit());
    EXPECT_EQ(yad.lines, QStringList { dictated });
    test::runFor(1s);
}

TEST_F(FocusCaptureIntegrationTest, QtLineEditIsCapturedAndReceivesTheText)
{
    Child qt(helper(), { u"--entry"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome outcome = captureWhenReady();
    ASSERT_NE(outcome.target(), std::nullopt) << testing::PrintToString(diagnostics->events);
    EXPECT_EQ(outcome.target()->processIdentifier, qt.pid());

    // What the look-up read of the field serves the look at it that follows, and a look after
    // that moment asks again, all in one wait: its states, role and interfaces, and at most
    // its attributes. The answer is the one the application gives.
    const std::optional<AccessibleElement> field = desktop->focusedElement(qt.pid(), budget);
    ASSERT_NE(field, std::nullopt);
    const int calls = desktop->callCount();
    const AccessibleElementAttributes attributes = desktop->attributes(*field);
    EXPECT_LE(desktop->callCount(), calls + 4);
    EXPECT_TRUE(attributes.role == u"AXTextField"_s || attributes.role == u"AXTextArea"_s)
        << attributes.role.value_or(u"none"_s).toStdString();
    EXPECT_EQ(attributes.subrole, std::nullopt);
    EXPECT_TRUE(attributes.valueSettable);
    EXPECT_EQ(attributes.enabled, true);

    EXPECT_TRUE(test::runUntilFinished(handler->insert(dictated, *outcome.target()), 10s));
    EXPECT_TRUE(qt.waitForLine(u"TEXT "_s + QString::fromLatin1(dictated.toUtf8().toHex())));
    test::runFor(1s);
}

// An application that cannot answer at the press (stopped here; in life busy on a loaded
// machine) is captured all the same, and the microphone does not wait for it. Still silent
// when the paste begins, it is asked again after a pause instead of being given up on, and
// its text lands in its field once it answers.
TEST_F(FocusCaptureIntegrationTest, AnApplicationTooSlowToAnswerStillGetsItsText)
{
    Child qt(helper(), { u"--entry"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    // Registered on the bus and answering, as before any press.
    ASSERT_NE(captureWhenReady().target(), std::nullopt);
    ASSERT_EQ(::kill(qt.pid(), SIGSTOP), 0);
    const auto resumed = qScopeGuard([&] { ::kill(qt.pid(), SIGCONT); });

    diagnostics->events.clear();
    const DictationTargetCaptureOutcome outcome = test::runUntilFinished(handler->capture());
    ASSERT_EQ(outcome.kind(), DictationTargetCaptureOutcome::Kind::captured)
        << testing::PrintToString(diagnostics->events);
    EXPECT_EQ(outcome.target()->processIdentifier, qt.pid());
    EXPECT_EQ(diagnostics->events.value(diagnostics->events.size() - 1), Event::captureSucceeded);

    // The first check at the paste finds it still stopped; it answers again in the pause.
    diagnostics->events.clear();
    QTimer::singleShot(0, [&] { ::kill(qt.pid(), SIGCONT); });
    EXPECT_TRUE(test::runUntilFinished(handler->insert(dictated, *outcome.target()), 10s));
    EXPECT_EQ(diagnostics->events, (QList<Event> { Event::pasteFallbackStarted, Event::pasteAccepted }));
    EXPECT_TRUE(qt.waitForLine(u"TEXT "_s + QString::fromLatin1(dictated.toUtf8().toHex())));
    test::runFor(1s);
}

// While the shortcut's keys are down its key grab holds the keyboard, and the application in
// front counts that as losing the focus: its field is not focused until the keys are up and the
// application has taken the focus back. So nothing looks at the field, and nothing is typed,
// before the keys come up; the text lands once they are, and a hand still on them past the
// bound gets nothing typed, only a notice (no failure is recorded).
TEST_F(FocusCaptureIntegrationTest, AFieldWhoseFocusTheShortcutsGrabTookIsLookedAtOnceTheKeysAreUp)
{
    X11ProductStandardShortcutRegistrar shortcut;
    int presses = 0;
    ASSERT_TRUE(shortcut
                    .start(*ProductShortcut::make(ProductShortcut::Key::standard(spaceKey, u"Space"_s),
                               { ProductShortcut::Modifier::control, ProductShortcut::Modifier::option }),
                        [&] { ++presses; })
                    .isRegistered());
    const auto keys = [](const QString& action) {
        return QProcess::execute(u"xdotool"_s, { action, u"ctrl+alt+space"_s }) == 0;
    };
    const struct {
        const char* name;
        // When the keys come up after the insertion starts; none: past the bound.
        std::optional<std::chrono::milliseconds> keysUpAfter;
    } cases[] = { { "the keys come up a moment later", 400ms }, { "the keys stay down", std::nullopt } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child yad(u"yad"_s, { u"--entry"_s, u"--title=gtk target"_s });
        ASSERT_TRUE(yad.waitUntilActive(*desktop));
        const DictationTargetCaptureOutcome outcome = captureWhenReady();
        ASSERT_NE(outcome.target(), std::nullopt) << testing::PrintToString(diagnostics->events);

        const int pressesBefore = presses;
        ASSERT_TRUE(keys(u"keydown"_s));
        const auto up = qScopeGuard([&] { keys(u"keyup"_s); });
        ASSERT_TRUE(test::runUntil([&] { return presses > pressesBefore; }, 10s)) << "the shortcut was not pressed";
        ASSERT_TRUE(test::runUntil(
            [&] {
                const std::optional<AccessibleElement> focused = desktop->focusedElement(yad.pid(), budget);
                return !focused || !desktop->attributes(*focused).valueSettable;
            },
            10s))
            << "the entry kept its focus while the shortcut's keys were down";

        diagnostics->events.clear();
        diagnostics->notices.clear();
        const int callsBefore = desktop->callCount();
        if (c.keysUpAfter)
            QTimer::singleShot(*c.keysUpAfter, [&] { keys(u"keyup"_s); });
        QElapsedTimer sinceInsert;
        sinceInsert.start();
        QCoro::Task<bool> inserting = handler->insert(dictated, *outcome.target());
        test::runFor(200ms);
        EXPECT_EQ(desktop->callCount(), callsBefore) << "the target was asked while the keys were down";
        EXPECT_EQ(test::runUntilFinished(std::move(inserting), 10s), c.keysUpAfter.has_value());
        if (c.keysUpAfter) {
            EXPECT_GE(sinceInsert.elapsed(), c.keysUpAfter->count());
            EXPECT_EQ(diagnostics->events, (QList<Event> { Event::pasteFallbackStarted, Event::pasteAccepted }));
        } else {
            EXPECT_GE(sinceInsert.elapsed(), FocusedTextTargetHandler::shortcutReleaseBound.count());
            EXPECT_TRUE(diagnostics->events.isEmpty()) << testing::PrintToString(diagnostics->events);
            EXPECT_EQ(diagnostics->notices, QList<InsertionNotice> { InsertionNotice::shortcutStillHeld });
            ASSERT_TRUE(keys(u"keyup"_s));
            ASSERT_TRUE(test::waitForKeyboardFocus(yad.pid()));
        }
        pressReturn();
        ASSERT_TRUE(yad.waitForExit());
        EXPECT_EQ(yad.lines, QStringList { c.keysUpAfter ? dictated : QString() });
    }
    shortcut.stop();
    test::runFor(1s);
}

TEST_F(FocusCaptureIntegrationTest, FocusMovedToAnotherApplicationTypesNothing)
{
    Child qt(helper(), { u"--entry"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome outcome = captureWhenReady();
    ASSERT_NE(outcome.target(), std::nullopt);

    Child yad(u"yad"_s, { u"--entry"_s, u"--title=elsewhere"_s });
    ASSERT_TRUE(yad.waitUntilActive(*desktop));
    diagnostics->events.clear();
    EXPECT_FALSE(test::runUntilFinished(handler->insert(dictated, *outcome.target()), 10s));
    EXPECT_EQ(diagnostics->events, QList<Event> { Event::insertionFrontmostChanged });

    ASSERT_TRUE(test::waitForKeyboardFocus(yad.pid()));
    pressReturn();
    ASSERT_TRUE(yad.waitForExit());
    EXPECT_EQ(yad.lines, QStringList { QString() });
    EXPECT_FALSE(qt.lines.contains(u"TEXT "_s + QString::fromLatin1(dictated.toUtf8().toHex())));
}

TEST_F(FocusCaptureIntegrationTest, ApplicationsThatStartOrQuitAfterTheListWasKeptAreSeenAsTheyAre)
{
    Child qt(helper(), { u"--entry"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome first = captureWhenReady();
    ASSERT_NE(first.target(), std::nullopt) << testing::PrintToString(diagnostics->events);
    EXPECT_TRUE(test::runUntilFinished(handler->insert(dictated, *first.target()), 10s));
    EXPECT_TRUE(qt.waitForLine(u"TEXT "_s + QString::fromLatin1(dictated.toUtf8().toHex())));
    // Another look at the same application is answered from the kept list. The registry's
    // announcement of the application's start may come only after the capture found it, and
    // rightly has the list read again: the look after it is the one that counts.
    ASSERT_NE(desktop->focusedElement(qt.pid(), budget), std::nullopt);
    const int reads = desktop->applicationListReads();
    const std::optional<AccessibleElement> field = desktop->focusedElement(qt.pid(), budget);
    ASSERT_NE(field, std::nullopt);
    EXPECT_EQ(desktop->applicationListReads(), reads);
    EXPECT_TRUE(desktop->keptApplications().contains(field->busName));

    // An application that registers after the list was kept is found and receives the text.
    Child yad(u"yad"_s, { u"--entry"_s, u"--title=started later"_s });
    ASSERT_TRUE(yad.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome second = captureWhenReady();
    ASSERT_NE(second.target(), std::nullopt) << testing::PrintToString(diagnostics->events);
    EXPECT_EQ(second.target()->processIdentifier, yad.pid());
    const std::optional<AccessibleElement> yadField = desktop->focusedElement(yad.pid(), budget);
    ASSERT_NE(yadField, std::nullopt);
    diagnostics->events.clear();
    EXPECT_TRUE(test::runUntilFinished(handler->insert(dictated, *second.target()), 10s));
    EXPECT_EQ(diagnostics->events, (QList<Event> { Event::pasteFallbackStarted, Event::pasteAccepted }));
    // yad was sent the text before the key, and takes it in as it reads the answer.
    pressReturn();
    ASSERT_TRUE(yad.waitForExit());
    EXPECT_EQ(yad.lines, QStringList { dictated });

    // The application that quit leaves the kept list, and nothing is found for its process;
    // the one still running stays in the list.
    EXPECT_TRUE(
        test::runUntil([&] { return !desktop->keptApplications().contains(yadField->busName); }, 10s));
    EXPECT_EQ(desktop->focusedElement(yad.pid(), budget), std::nullopt);
    desktop->focusedWindow(qt.pid(), budget);
    EXPECT_TRUE(desktop->keptApplications().contains(field->busName));
    EXPECT_FALSE(desktop->keptApplications().contains(yadField->busName));
}

// While focus is followed, the field an application announced is found with a handful of
// calls, without searching its window; once focus is no longer followed, nothing is kept.
TEST_F(FocusCaptureIntegrationTest, AnnouncedFocusIsTakenWithoutASearchAndForgottenWhenDisarmed)
{
    // Handed to the desktop's thread, after the jobs given before it.
    handler->followFocus(true);
    ASSERT_TRUE(test::askDesktop(*desktop, [&] { return desktop->followsFocus(); }));
    Child yad(u"yad"_s, { u"--entry"_s, u"--title=announced"_s });
    ASSERT_TRUE(yad.waitUntilActive(*desktop));
    ASSERT_TRUE(test::runUntil([&] { return desktop->focusAnnouncements() > 0; }, 10s))
        << "the application announced no focus";
    ASSERT_NE(captureWhenReady().target(), std::nullopt) << testing::PrintToString(diagnostics->events);

    const int calls = desktop->callCount();
    const std::optional<AccessibleElement> field = desktop->focusedElement(yad.pid(), budget);
    ASSERT_NE(field, std::nullopt);
    // Its states, role and interfaces, asked at once, and its attributes (an entry may be a
    // web page's password input): no walk.
    EXPECT_LE(desktop->callCount() - calls, 4);
    const AccessibleElementAttributes attributes = desktop->attributes(*field);
    EXPECT_TRUE(attributes.role == u"AXTextField"_s || attributes.role == u"AXTextArea"_s)
        << attributes.role.value_or(u"none"_s).toStdString();
    EXPECT_TRUE(attributes.valueSettable);

    handler->followFocus(false);
    EXPECT_FALSE(test::askDesktop(*desktop, [&] { return desktop->followsFocus(); }));
    const int announced = desktop->focusAnnouncements();
    Child other(u"yad"_s, { u"--entry"_s, u"--title=unannounced"_s });
    ASSERT_TRUE(other.waitUntilActive(*desktop));
    // Found all the same, by a search of its window.
    ASSERT_NE(captureWhenReady().target(), std::nullopt) << testing::PrintToString(diagnostics->events);
    EXPECT_EQ(desktop->focusAnnouncements(), announced);
}

// A field focused before anyone listened is never announced. Once focus is followed, the
// scout finds it without holding the main thread, and a look-up then takes it without a search.
TEST_F(FocusCaptureIntegrationTest, AFieldFocusedBeforeFollowingIsFoundByTheScout)
{
    Child qt(helper(), { u"--entry"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    // On the bus, found by a search.
    ASSERT_TRUE(test::runUntil([&] { return desktop->focusedElement(qt.pid(), budget).has_value(); }, 10s));

    handler->followFocus(true);
    ASSERT_TRUE(test::runUntil([&] { return desktop->completedScouts() > 0; }, 10s)) << "no scout ran";
    const int calls = desktop->callCount();
    const std::optional<AccessibleElement> field = desktop->focusedElement(qt.pid(), budget);
    ASSERT_NE(field, std::nullopt);
    // Its states, role and interfaces, asked at once, and its attributes (an entry may be a
    // web page's password input): the field is the one the scout found, and no walk.
    EXPECT_LE(desktop->callCount() - calls, 4);
    EXPECT_TRUE(desktop->attributes(*field).valueSettable);
    handler->followFocus(false);
}

// An application that cannot answer when the scout comes (busy starting up on a loaded
// machine; here stopped outright) is scouted again once it answers, so the first press finds
// its unannounced field without a search.
TEST_F(FocusCaptureIntegrationTest, AScoutThatFoundTheApplicationBusyComesAgain)
{
    Child qt(helper(), { u"--entry"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    ASSERT_EQ(::kill(qt.pid(), SIGSTOP), 0);
    const auto resumed = qScopeGuard([&] { ::kill(qt.pid(), SIGCONT); });
    // Following starts with a scout of the application in front, which lets its question
    // time out.
    handler->followFocus(true);
    ASSERT_TRUE(test::runUntil([&] { return desktop->completedScouts() > 0; }, 10s)) << "no scout ran";
    ::kill(qt.pid(), SIGCONT);
    // Nothing announces the field; a later scout finds it.
    ASSERT_TRUE(test::runUntil([&] { return desktop->completedScouts() > 1; }, 20s))
        << "the scout never came again";
    const int calls = desktop->callCount();
    const std::optional<AccessibleElement> field = desktop->focusedElement(qt.pid(), budget);
    ASSERT_NE(field, std::nullopt);
    // Its states, role and interfaces, asked at once, and its attributes: no walk.
    EXPECT_LE(desktop->callCount() - calls, 4);
    EXPECT_EQ(desktop->focusAnnouncements(), 0);
    handler->followFocus(false);
}

// A GTK entry that starts hiding its text (a dialog's "show password" switch turned off) is a
// password field from then on, though it stays the same object on the bus. Hidden between the
// capture and the paste, nothing is pasted into it; hidden after a capture looked at it, the
// next capture refuses it. It prints every change of its text: nothing is typed once hidden.
TEST_F(FocusCaptureIntegrationTest, AnEntryThatStartsHidingItsTextIsAPasswordFieldFromThenOn)
{
    const QString program = qEnvironmentVariable("VANTRO_SOURCE_DIR")
        + u"/tests/integration/Applications/hiding_entry.py"_s;
    // The system's own interpreter, the one its GTK bindings are installed for.
    Child entry(u"/usr/bin/python3"_s, { program, u"hiding entry"_s });
    ASSERT_TRUE(entry.waitForLine(u"READY"_s));
    ASSERT_TRUE(entry.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome outcome = captureWhenReady();
    ASSERT_EQ(outcome.kind(), DictationTargetCaptureOutcome::Kind::captured)
        << testing::PrintToString(diagnostics->events);
    // Until the entry, done with the switch, answers about its field within a look-up's bound
    // (on a loaded machine it lays itself out anew for a while): one too slow to answer is
    // rightly not typed into either, but for another reason.
    const auto readsAsPassword = [&](bool password) {
        return test::runUntil(
            [&] {
                const std::optional<AccessibleElement> field = desktop->focusedElement(entry.pid(), budget);
                return field
                    && (desktop->attributes(*field).subrole == u"AXSecureTextField"_s) == password;
            },
            10s);
    };

    ASSERT_EQ(::kill(entry.pid(), SIGUSR1), 0);
    ASSERT_TRUE(entry.waitForLine(u"HIDDEN"_s));
    ASSERT_TRUE(readsAsPassword(true));
    diagnostics->events.clear();
    EXPECT_FALSE(test::runUntilFinished(handler->insert(dictated, *outcome.target()), 10s));
    EXPECT_EQ(diagnostics->events, QList<Event> { Event::insertionFocusedProcessChanged });

    diagnostics->events.clear();
    EXPECT_EQ(test::runUntilFinished(handler->capture()).kind(), DictationTargetCaptureOutcome::Kind::blocked);
    EXPECT_EQ(diagnostics->events, QList<Event> { Event::captureSecureInput });

    // Shown again, it takes text once more.
    ASSERT_EQ(::kill(entry.pid(), SIGUSR2), 0);
    ASSERT_TRUE(entry.waitForLine(u"SHOWN"_s));
    ASSERT_TRUE(readsAsPassword(false));
    diagnostics->events.clear();
    EXPECT_EQ(
        test::runUntilFinished(handler->capture()).kind(), DictationTargetCaptureOutcome::Kind::captured)
        << testing::PrintToString(diagnostics->events);
    // Everything it printed while hidden was read by the time it said it was shown.
    const QStringList lines = entry.lines.mid(0, entry.lines.indexOf(u"SHOWN"_s));
    QStringList typed;
    for (qsizetype i = lines.indexOf(u"HIDDEN"_s) + 1; i > 0 && i < lines.size(); ++i) {
        if (lines[i].startsWith(u"TEXT ") && lines[i].size() > 5)
            typed.append(lines[i]);
    }
    EXPECT_EQ(typed, QStringList {}) << "typed into the hidden entry";
}

TEST_F(FocusCaptureIntegrationTest, PasswordFieldsAreBlocked)
{
    Child qt(helper(), { u"--entry"_s, u"--password"_s });
    ASSERT_TRUE(qt.waitForLine(u"FOCUSED"_s));
    ASSERT_TRUE(qt.waitUntilActive(*desktop));
    const DictationTargetCaptureOutcome outcome = captureWhenReady();
    EXPECT_EQ(outcome.kind(), DictationTargetCaptureOutcome::Kind::blocked);
    EXPECT_EQ(diagnostics->events.value(diagnostics->events.size() - 1), Event::captureSecureInput);
}

// The watch for a pasted text arriving, on a real GTK entry and a Qt line edit: nothing has
// arrived before the text is typed, it has once it is (announced by the toolkit, or the field's
// length grown by it), and a field that gave the focus away counts as done too.
TEST_F(FocusCaptureIntegrationTest, TheWatchSeesTheTextArriveInRealFields)
{
    ASSERT_TRUE(test::runUntil([&] { return desktop->isTrusted(); }, 10s));
    const struct {
        const char* name;
        QString program;
        QStringList arguments;
        QString ready;
    } cases[] = {
        { "GTK entry", u"yad"_s, { u"--entry"_s, u"--title=watched entry"_s }, {} },
        { "Qt line edit", helper(), { u"--entry"_s }, u"FOCUSED"_s },
    };
    // Typed by xdotool, which types Latin letters as a person does.
    const QString text = u"watched text"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child target(c.program, c.arguments);
        if (!c.ready.isEmpty())
            ASSERT_TRUE(target.waitForLine(c.ready));
        ASSERT_TRUE(target.waitUntilActive(*desktop));
        std::optional<AccessibleElement> field;
        ASSERT_TRUE(test::runUntil([&] { return (field = desktop->focusedElement(target.pid(), budget)).has_value(); }, 10s));
        ASSERT_TRUE(desktop->watchInsertion(*field, text, 500ms));
        test::runFor(300ms);
        EXPECT_EQ(desktop->insertionLanded(500ms), false);
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, { u"type"_s, u"--delay"_s, u"30"_s, text }), 0);
        EXPECT_TRUE(test::runUntil([&] { return desktop->insertionLanded(500ms) == true; }, 10s));
        desktop->stopWatchingInsertion();
        EXPECT_EQ(desktop->insertionLanded(500ms), std::nullopt);

        // Watched again, and the focus given to another application: done, nothing to wait for.
        ASSERT_TRUE(desktop->watchInsertion(*field, u"never typed"_s, 500ms));
        EXPECT_EQ(desktop->insertionLanded(500ms), false);
        Child elsewhere(u"yad"_s, { u"--entry"_s, u"--title=elsewhere"_s });
        ASSERT_TRUE(elsewhere.waitUntilActive(*desktop));
        EXPECT_TRUE(test::runUntil([&] { return desktop->insertionLanded(500ms) == true; }, 10s));
        desktop->stopWatchingInsertion();
    }
}

} // namespace
} // namespace vantro
