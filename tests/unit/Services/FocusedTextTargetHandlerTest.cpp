#include "TargetHandlerWorld.h"

#include "Services/LastLookBeforeKeys.h"
#include "Support/CancellationError.h"
#include "Support/Worker.h"
#include "support/DesktopThread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using Event = InsertionDiagnosticEvent;

enum class Outcome { captured, unavailable, blocked };

struct CaptureCase {
    std::string name;
    std::function<void(World&)> arrange;
    Outcome outcome;
    QList<Event> events;
    qint32 capturedProcess = 0;
    friend void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }
};

class CaptureExitTest : public testing::TestWithParam<CaptureCase> { };

TEST_P(CaptureExitTest, EndsWithItsOutcomeAndEvents)
{
    const CaptureCase& c = GetParam();
    World world;
    if (c.arrange)
        c.arrange(world);

    const DictationTargetCaptureOutcome outcome = world.capture();

    EXPECT_EQ(world.diagnostics->events, c.events);
    switch (c.outcome) {
    case Outcome::captured:
        ASSERT_NE(outcome.target(), std::nullopt);
        EXPECT_EQ(outcome.target()->processIdentifier, c.capturedProcess);
        EXPECT_EQ(world.handler().storedTargetCount(), 1);
        break;
    case Outcome::unavailable:
        EXPECT_EQ(outcome.kind(), DictationTargetCaptureOutcome::Kind::unavailable);
        EXPECT_EQ(world.handler().storedTargetCount(), 0);
        break;
    case Outcome::blocked:
        EXPECT_EQ(outcome.kind(), DictationTargetCaptureOutcome::Kind::blocked);
        EXPECT_EQ(world.handler().storedTargetCount(), 0);
        break;
    }
    // Capture never reads or takes the clipboard, and never types.
    EXPECT_EQ(world.selection->readCount, 0);
    EXPECT_TRUE(world.selection->ownings.isEmpty());
    EXPECT_TRUE(world.poster->posted.isEmpty());
    // At most three pauses per look-up, and at most two look-ups.
    EXPECT_LE(world.pauses.size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Exits, CaptureExitTest,
    testing::Values(CaptureCase { "NotTrustedEvenWithSecureInput",
                        [](World& w) {
                            w.desktop->trusted = false;
                            w.desktop->secureInput = true;
                        },
                        Outcome::blocked, { Event::captureAuthorizationFailed } },
        CaptureCase { "SecureInput", [](World& w) { w.desktop->secureInput = true; }, Outcome::blocked,
            { Event::captureSecureInput } },
        CaptureCase { "NoFrontmost", [](World& w) { w.desktop->frontmost.reset(); }, Outcome::unavailable,
            { Event::captureFrontmostInvalid } },
        CaptureCase { "FrontmostIsInit", [](World& w) { w.desktop->frontmost = 1; }, Outcome::unavailable,
            { Event::captureFrontmostInvalid } },
        CaptureCase { "OwnWindowWithoutFocus", [](World& w) { w.desktop->frontmost = own; },
            Outcome::unavailable, { Event::accessibilityPreparationStarted, Event::captureOwnProcess } },
        CaptureCase { "OwnWindowOtherField",
            [](World& w) {
                w.desktop->frontmost = own;
                w.desktop->applications[own] = App { u"/own-field"_s };
                AccessibleElementAttributes attributes = field();
                attributes.identifier = u"settings.search"_s;
                w.desktop->objects[u"/own-field"_s] = Object { own, attributes, {}, {} };
            },
            Outcome::unavailable, { Event::captureOwnProcess } },
        CaptureCase { "OwnDictionaryTermField",
            [](World& w) {
                w.desktop->frontmost = own;
                w.desktop->applications[own] = App { u"/own-field"_s };
                AccessibleElementAttributes attributes = field();
                attributes.identifier = u"dictionary.editor.correct"_s;
                w.desktop->objects[u"/own-field"_s] = Object { own, attributes, {}, {} };
            },
            Outcome::captured, { Event::captureSucceeded }, own },
        CaptureCase { "NoElementNoPasteCommand",
            [](World& w) {
                w.desktop->applications[editor].focusedElement.reset();
                w.disablePasteCommand();
            },
            Outcome::unavailable,
            { Event::accessibilityPreparationStarted, Event::captureFocusedElementUnavailable } },
        CaptureCase { "PasswordField",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s; },
            Outcome::blocked, { Event::captureSecureInput } },
        CaptureCase { "PasswordRoleInAnyCase",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.role = u"Password Text"_s; },
            Outcome::blocked, { Event::captureSecureInput } },
        CaptureCase { "NotPasteableNoPasteCommand",
            [](World& w) {
                w.desktop->objects[u"/entry"_s].attributes = plain(u"AXButton"_s);
                w.disablePasteCommand();
            },
            Outcome::unavailable, { Event::captureTargetUnsupported } },
        CaptureCase { "EditableAncestorIsTheTarget",
            [](World& w) {
                w.desktop->objects[u"/entry"_s].attributes = plain(u"AXStaticText"_s);
                w.desktop->objects[u"/entry"_s].editableAncestors = { u"/button"_s, u"/document"_s };
                w.desktop->objects[u"/button"_s] = Object { editor, plain(u"AXButton"_s), {}, {} };
                w.desktop->objects[u"/document"_s] = Object { editor, plain(u"AXWebArea"_s), {}, {} };
                w.disablePasteCommand();
            },
            Outcome::captured, { Event::captureSucceeded }, editor },
        CaptureCase { "NotPasteableWithPasteCommandButNoWindow",
            [](World& w) {
                w.desktop->objects[u"/entry"_s].attributes = AccessibleElementAttributes {};
                w.desktop->applications[editor].focusedWindow.reset();
            },
            Outcome::unavailable,
            { Event::accessibilityPreparationStarted, Event::captureTargetUnsupported } },
        CaptureCase { "ElementInAnUnrelatedProcess",
            [](World& w) { w.desktop->objects[u"/entry"_s].process = stranger; }, Outcome::unavailable,
            { Event::captureFocusedProcessChanged } },
        CaptureCase { "ElementAccepted", [](World& w) { w.disablePasteCommand(); }, Outcome::captured,
            { Event::captureSucceeded }, editor },
        CaptureCase { "EditableElementWhilePasteCommandEnabled", {}, Outcome::captured,
            { Event::captureSystemPasteCapabilityAccepted, Event::captureSucceeded }, editor },
        CaptureCase { "NotEditableButPasteCommandEnabled",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes = plain(u"AXGroup"_s); },
            Outcome::captured, { Event::captureSystemPasteCapabilityAccepted, Event::captureSucceeded },
            editor },
        CaptureCase { "WindowFallback",
            [](World& w) { w.desktop->applications[editor].focusedElement.reset(); }, Outcome::captured,
            { Event::accessibilityPreparationStarted, Event::captureSystemPasteCapabilityAccepted,
                Event::captureWindowFallbackSucceeded, Event::captureSucceeded },
            editor },
        CaptureCase { "WindowOfAnUnrelatedProcess",
            [](World& w) {
                w.desktop->applications[editor].focusedElement.reset();
                w.desktop->objects[u"/window"_s].process = stranger;
            },
            Outcome::unavailable,
            { Event::accessibilityPreparationStarted, Event::captureFocusedProcessChanged } },
        CaptureCase { "ElementOfAChildProcess",
            [](World& w) {
                w.desktop->applications[editor].focusedElement.reset();
                w.desktop->applications[renderer] = App { u"/child-entry"_s };
                w.desktop->objects[u"/child-entry"_s] = Object { renderer, field(), {}, {} };
                w.disablePasteCommand();
            },
            Outcome::captured, { Event::captureSucceeded }, editor },
        CaptureCase { "ShellInsideATerminal",
            [](World& w) {
                w.processes->parents.insert(600, 1); // the terminal
                w.processes->parents.insert(601, 600); // its shell
                w.processes->parents.insert(602, 601); // a program in the shell, in front
                w.desktop->frontmost = 602;
                w.desktop->applications[600] = App { u"/terminal"_s };
                w.desktop->objects[u"/terminal"_s] = Object { 600, field(u"AXTextArea"_s), {}, {} };
            },
            Outcome::captured, { Event::captureSucceeded }, 600 },
        CaptureCase { "TreeBuiltOnlyAfterPreparation",
            [](World& w) {
                w.desktop->applications[editor].hiddenUntilPrepared = true;
                w.disablePasteCommand();
            },
            Outcome::captured, { Event::accessibilityPreparationStarted, Event::captureSucceeded }, editor },
        CaptureCase { "HungApplication",
            [](World& w) {
                w.desktop->applications[editor].hung = true;
                w.disablePasteCommand();
            },
            Outcome::unavailable,
            { Event::accessibilityPreparationStarted, Event::captureFocusedElementUnavailable } }),
    [](const testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

struct InsertCase {
    std::string name;
    // Runs before capture.
    std::function<void(World&)> before;
    // Runs between capture and insertion.
    std::function<void(World&)> meanwhile;
    bool result;
    QList<Event> events; // after the capture's own
    QList<PasteChord> posted;
    friend void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }
};

class InsertionExitTest : public testing::TestWithParam<InsertCase> { };

TEST_P(InsertionExitTest, PastesOnlyWhereTheCapturedTargetStillIs)
{
    const InsertCase& c = GetParam();
    World world;
    if (c.before)
        c.before(world);
    const DictationTargetCaptureOutcome captured = world.capture();
    ASSERT_NE(captured.target(), std::nullopt);
    const qsizetype captureEvents = world.diagnostics->events.size();
    if (c.meanwhile)
        c.meanwhile(world);

    EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *captured.target())), c.result);

    EXPECT_EQ(world.diagnostics->events.mid(captureEvents), c.events);
    EXPECT_EQ(world.poster->posted, c.posted);
    EXPECT_EQ(world.handler().storedTargetCount(), 0);
    EXPECT_EQ(world.selection->contents, userClipboard);
}

const auto windowAnchor = [](World& w) { w.desktop->applications[editor].focusedElement.reset(); };

INSTANTIATE_TEST_SUITE_P(Exits, InsertionExitTest,
    testing::Values(InsertCase { "SameField", {}, {}, true,
                        { Event::pasteFallbackStarted, Event::pasteAccepted }, { PasteChord::controlV } },
        InsertCase { "AnotherFieldOfTheSameApplication", {},
            [](World& w) { w.desktop->applications[editor].focusedElement = u"/entry2"_s; }, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted }, { PasteChord::controlV } },
        InsertCase { "SecureInput", {}, [](World& w) { w.desktop->secureInput = true; }, false,
            { Event::insertionSecureInput }, {} },
        InsertCase { "AnotherApplicationInFront", {}, [](World& w) { w.desktop->frontmost = stranger; },
            false, { Event::insertionFrontmostChanged }, {} },
        InsertCase { "AnotherApplicationOfTheSameSession",
            [](World& w) {
                // Both applications run under one session process; only window owners
                // mark where an application ends.
                w.processes->parents.insert(editor, 50);
                w.processes->parents.insert(stranger, 50);
                w.processes->parents.insert(50, 1);
                w.desktop->windowOwners = { editor, stranger };
            },
            [](World& w) { w.desktop->frontmost = stranger; }, false, { Event::insertionFrontmostChanged },
            {} },
        InsertCase { "NothingInFront", {}, [](World& w) { w.desktop->frontmost.reset(); }, false,
            { Event::insertionFrontmostChanged }, {} },
        InsertCase { "FocusLost", {},
            [](World& w) { w.desktop->applications[editor].focusedElement.reset(); }, false,
            { Event::accessibilityPreparationStarted, Event::insertionFocusedProcessChanged }, {} },
        InsertCase { "CapturedFieldBecameAPasswordField", {},
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s; },
            false, { Event::insertionFocusedProcessChanged }, {} },
        InsertCase { "FocusMovedToAPasswordField", {},
            [](World& w) {
                w.desktop->objects[u"/entry2"_s].attributes.role = u"password text"_s;
                w.desktop->applications[editor].focusedElement = u"/entry2"_s;
            },
            false, { Event::insertionFocusedProcessChanged }, {} },
        InsertCase { "PasteCommandNoLongerEnabled",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes = plain(u"AXGroup"_s); },
            [](World& w) { w.disablePasteCommand(); }, false, { Event::insertionCurrentTargetUnsupported },
            {} },
        InsertCase { "FocusedElementInAnotherApplication", {},
            [](World& w) { w.desktop->objects[u"/entry"_s].process = stranger; }, false,
            { Event::insertionFocusedProcessChanged }, {} },
        InsertCase { "TerminalRolePastesWithShift",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.terminal = true; }, {}, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted }, { PasteChord::controlShiftV } },
        InsertCase { "TerminalWindowClassPastesWithShift",
            [](World& w) { w.desktop->windowClass = u"XTerm"_s; }, {}, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted }, { PasteChord::controlShiftV } },
        // A terminal whose screen is not accessible (a filler has the focus) but whose menu
        // pastes with Control+Shift+V: its window takes the paste, pressed as the menu says.
        InsertCase { "TerminalWithoutAccessibleTextPastesThroughItsWindow",
            [](World& w) {
                w.desktop->windowClass = u"qterminal"_s;
                w.desktop->objects[u"/entry"_s].attributes = plain(u"atspi:31"_s);
                w.desktop->objects[u"/paste"_s].attributes.commandModifiers = 1;
            },
            {}, true, { Event::pasteFallbackStarted, Event::pasteAccepted }, { PasteChord::controlShiftV } },
        InsertCase { "SameWindow", windowAnchor, {}, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted }, { PasteChord::controlV } },
        InsertCase { "AnotherWindowOfTheSameApplication", windowAnchor,
            [](World& w) { w.desktop->applications[editor].focusedWindow = u"/window2"_s; }, false,
            { Event::insertionFocusedProcessChanged }, {} },
        InsertCase { "WindowWithoutPasteCommand", windowAnchor, [](World& w) { w.disablePasteCommand(); },
            false, { Event::insertionCurrentTargetUnsupported }, {} }),
    [](const testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

TEST(FocusedTextTargetHandlerTest, EntryIsConsumedOnceButEmptyTextKeepsIt)
{
    World world;
    const DictationTargetCaptureOutcome captured = world.capture();
    ASSERT_NE(captured.target(), std::nullopt);
    world.diagnostics->events.clear();

    EXPECT_FALSE(world.finish(world.handler().insert(QString(), *captured.target())));
    EXPECT_EQ(world.handler().storedTargetCount(), 1);
    EXPECT_FALSE(world.finish(
        world.handler().insert(u"x"_s, { captured.target()->id, captured.target()->processIdentifier + 1 })));
    EXPECT_FALSE(world.finish(world.handler().insert(u"x"_s, *captured.target())));

    EXPECT_EQ(world.diagnostics->events,
        (QList<Event> { Event::insertionEmptyText, Event::insertionTargetIdentityMismatch,
            Event::insertionTargetMissing }));
    EXPECT_TRUE(world.poster->posted.isEmpty());
}

TEST(FocusedTextTargetHandlerTest, OwnDictionaryFieldKeepsItsIdentifierUntilInsertion)
{
    const struct {
        QString identifierAtInsertion;
        bool result;
        QList<Event> events;
    } cases[] = {
        { u"dictionary.editor.wrong"_s, true, { Event::pasteFallbackStarted, Event::pasteAccepted } },
        { u"dictionary.editor.correct"_s, false, { Event::insertionCurrentTargetUnsupported } },
    };
    for (const auto& c : cases) {
        World world;
        world.desktop->frontmost = own;
        world.desktop->applications[own] = App { u"/own-field"_s };
        AccessibleElementAttributes attributes = field();
        attributes.identifier = u"dictionary.editor.wrong"_s;
        world.desktop->objects[u"/own-field"_s] = Object { own, attributes, {}, {} };
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_NE(captured.target(), std::nullopt);
        world.diagnostics->events.clear();
        world.desktop->objects[u"/own-field"_s].attributes.identifier = c.identifierAtInsertion;

        EXPECT_EQ(world.finish(world.handler().insert(u"term"_s, *captured.target())), c.result);
        EXPECT_EQ(world.diagnostics->events, c.events);
    }
}

TEST(FocusedTextTargetHandlerTest, DiscardForgetsOnlyThatTarget)
{
    World world;
    const DictationTargetCaptureOutcome first = world.capture();
    const DictationTargetCaptureOutcome second = world.capture();
    ASSERT_TRUE(first.target() && second.target());
    world.handler().discard(*first.target());
    world.handler().discard({ QUuid::createUuid(), editor });
    EXPECT_EQ(world.handler().storedTargetCount(), 1);
    EXPECT_TRUE(world.finish(world.handler().insert(u"x"_s, *second.target())));
}

// The application's process family is found at the first press; the paste reads the
// process table again only when another process has come to the front meanwhile. Only that
// family's fetch of the text counts as the paste.
TEST(FocusedTextTargetHandlerTest, InsertionReusesTheProcessFamilyOfTheFirstPress)
{
    for (const bool anotherProcessInFront : { false, true }) {
        SCOPED_TRACE(anotherProcessInFront ? "the renderer in front now" : "the same process in front");
        World world;
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_TRUE(captured.target());
        world.processes->lookups = 0;
        if (anotherProcessInFront)
            world.desktop->frontmost = renderer; // the same application's child process
        std::optional<ClipboardDelivery> served;
        world.poster->onPost = [&] {
            served = world.selection->delivery;
            return std::nullopt;
        };
        EXPECT_TRUE(world.finish(world.handler().insert(u"dictated"_s, *captured.target())));
        EXPECT_EQ(world.processes->lookups > 0, anotherProcessInFront);
        EXPECT_EQ(world.poster->posted, QList<PasteChord> { PasteChord::controlV });
        ASSERT_TRUE(served);
        EXPECT_EQ(served->processes, (QSet<qint32> { editor, renderer }));
    }
}

// On a busy system every read of the process table takes a while. The processes asked for the
// focus are found among the few that can answer, so the look-up keeps its time whatever else
// runs: a password field is refused, a field is captured, and the paste still counts every
// process of the family.
TEST(FocusedTextTargetHandlerTest, ManyOtherProcessesLeaveTheLookUpItsTime)
{
    using namespace std::chrono_literals;
    for (const bool password : { true, false }) {
        SCOPED_TRACE(password ? "a password field" : "a text field");
        World world;
        for (qint32 pid = 2000; pid < 2400; ++pid)
            world.processes->parents.insert(pid, 1);
        world.processes->reading = [&] { world.clock->advance(1ms); };
        if (password)
            world.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s;
        const DictationTargetCaptureOutcome captured = world.capture();
        if (password) {
            EXPECT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::blocked);
            EXPECT_EQ(world.diagnostics->events, QList<Event> { Event::captureSecureInput });
            continue;
        }
        ASSERT_TRUE(captured.target());
        EXPECT_EQ(world.diagnostics->events.last(), Event::captureSucceeded);
        std::optional<ClipboardDelivery> served;
        world.poster->onPost = [&] {
            served = world.selection->delivery;
            return std::nullopt;
        };
        EXPECT_TRUE(world.finish(world.handler().insert(u"dictated"_s, *captured.target())));
        ASSERT_TRUE(served);
        EXPECT_EQ(served->processes, (QSet<qint32> { editor, renderer }));
    }
}

TEST(FocusedTextTargetHandlerTest, LookUpEndsWithinItsBoundAndAsksEveryCandidateInOrder)
{
    World world;
    world.desktop->applications[editor].hung = true;
    world.disablePasteCommand();
    world.processes->parents.insert(503, renderer); // a grandchild
    world.processes->parents.insert(502, editor);
    world.processes->parents.insert(504, editor); // a helper with no application on the bus
    for (const qint32 pid : { renderer, 502, 503 })
        world.desktop->applications[pid] = App {};
    const Clock::Instant start = world.clock->now();
    EXPECT_EQ(world.capture().kind(), DictationTargetCaptureOutcome::Kind::unavailable);
    // Three pauses at most, the last cut short to leave the last look its time, all within
    // the bound.
    using namespace std::chrono_literals;
    EXPECT_EQ(world.pauses, (QList<std::chrono::milliseconds> { 40ms, 40ms, 30ms }));
    EXPECT_LE(world.clock->now() - start, FocusedTextTargetChecks::lookUpBound);
    EXPECT_EQ(world.desktop->prepared, (QList<qint32> { editor, renderer, 502, 503 }));
    EXPECT_EQ(world.desktop->asked.mid(0, 4), (QList<qint32> { editor, renderer, 502, 503 }));
    EXPECT_FALSE(world.desktop->asked.contains(504)) << "a process that cannot answer is not asked";
    // Each look gets what is left of the bound.
    EXPECT_EQ(world.desktop->budgets.value(0), FocusedTextTargetChecks::lookUpBound);
    EXPECT_EQ(world.desktop->budgets.last(), FocusedTextTargetChecks::lastLookReserve);
}

// A tree that takes long to search (a long office document, no focus announced) holds the
// main thread for the look-up's bound and no more; capture then takes the focused window. With
// slow menus as well, the whole capture still ends within its bound.
TEST(FocusedTextTargetHandlerTest, SlowApplicationCostsTheBoundsAtMost)
{
    using namespace std::chrono_literals;
    const struct {
        std::chrono::milliseconds focusTakes;
        std::chrono::milliseconds perMenuObject;
        Outcome outcome;
        QList<Event> events;
        std::chrono::milliseconds spent;
    } cases[] = {
        { 60ms, 0ms, Outcome::captured,
            { Event::captureSystemPasteCapabilityAccepted, Event::captureSucceeded }, 60ms },
        { 700ms, 0ms, Outcome::captured,
            { Event::accessibilityPreparationStarted, Event::captureSystemPasteCapabilityAccepted,
                Event::captureWindowFallbackSucceeded, Event::captureSucceeded },
            FocusedTextTargetChecks::lookUpBound },
        // Neither the focus nor the menus answered in time: the field is looked for at the paste.
        { 700ms, 30ms, Outcome::captured, { Event::accessibilityPreparationStarted, Event::captureSucceeded },
            FocusedTextTargetChecks::checkBound },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focusTakes.count() << ", " << c.perMenuObject.count());
        World world;
        world.desktop->applications[editor].focusTakes = c.focusTakes;
        world.desktop->onQuery = [&] { world.clock->advance(c.perMenuObject); };
        const Clock::Instant start = world.clock->now();
        const DictationTargetCaptureOutcome outcome = world.capture();
        EXPECT_EQ(outcome.kind() == DictationTargetCaptureOutcome::Kind::captured, c.outcome == Outcome::captured);
        EXPECT_EQ(world.diagnostics->events, c.events);
        // At most one menu question runs past the end.
        EXPECT_GE(world.clock->now() - start, c.spent);
        EXPECT_LE(world.clock->now() - start, c.spent + 2 * c.perMenuObject);
        EXPECT_TRUE(world.pauses.isEmpty()) << "found at the first look, or no time was left to pause";
        // No question to the application outlives the capture's bound, and none after it is limited.
        EXPECT_EQ(world.desktop->limits,
            (QList<std::optional<std::chrono::milliseconds>> { FocusedTextTargetChecks::checkBound, std::nullopt }));
    }
}

// A field that takes text by itself is captured whatever the menus say: slow menus get a
// glance, not the time the microphone waits for. The Paste item found once (here while the
// focus was on a button) answers within the glance from then on.
TEST(FocusedTextTargetHandlerTest, AFieldThatTakesTextGivesTheMenusAGlance)
{
    using namespace std::chrono_literals;
    World world;
    world.desktop->onQuery = [&] { world.clock->advance(8ms); };
    Clock::Instant start = world.clock->now();
    EXPECT_EQ(world.capture().kind(), DictationTargetCaptureOutcome::Kind::captured);
    EXPECT_EQ(world.diagnostics->events, QList<Event> { Event::captureSucceeded }) << "the menus were not read in time";
    EXPECT_LE(world.clock->now() - start, FocusedTextTargetChecks::menuGlance + 5 * 8ms);

    // A button has the focus: the menus get the time left, and their Paste item is found.
    world.desktop->objects[u"/button"_s] = Object { editor, plain(u"AXButton"_s), {}, {} };
    world.desktop->applications[editor].focusedElement = u"/button"_s;
    world.diagnostics->events.clear();
    EXPECT_EQ(world.capture().kind(), DictationTargetCaptureOutcome::Kind::captured);
    EXPECT_EQ(world.diagnostics->events,
        (QList<Event> { Event::captureSystemPasteCapabilityAccepted, Event::captureSucceeded }));

    // Back in the field, the item found answers at a glance.
    world.desktop->applications[editor].focusedElement = u"/entry"_s;
    world.diagnostics->events.clear();
    start = world.clock->now();
    EXPECT_EQ(world.capture().kind(), DictationTargetCaptureOutcome::Kind::captured);
    EXPECT_EQ(world.diagnostics->events,
        (QList<Event> { Event::captureSystemPasteCapabilityAccepted, Event::captureSucceeded }));
}

// At the paste, an application too slow to answer within the check's bound (a starved
// machine) is asked again after a pause, and its text lands once it answers; only the last
// check's events are recorded. So is one still in front whose field does not have the focus
// (the shortcut's key grab took it for a moment), or none of whose windows is active. A
// password field or another application in front is a final answer; one that stays away gives
// up after the last check, one that stays slow once its time after the keys came up is over.
TEST(FocusedTextTargetHandlerTest, APasteIsCheckedAgainWhileTheFocusMayStillComeBack)
{
    using namespace std::chrono_literals;
    const auto slow = [](World& w, bool on) {
        w.desktop->applications[editor].focusTakes = on ? std::optional(700ms) : std::nullopt;
    };
    const auto fieldUnfocused = [](World& w, bool on) {
        w.desktop->applications[editor].focusedElement = on ? std::nullopt : std::optional(u"/entry"_s);
    };
    const auto noWindowActive = [](World& w, bool on) {
        w.desktop->applications[editor].focusedWindow = on ? std::nullopt : std::optional(u"/window"_s);
    };
    const auto passwordField = [](World& w, bool on) {
        w.desktop->objects[u"/entry"_s].attributes.subrole
            = on ? std::optional(u"AXSecureTextField"_s) : std::nullopt;
    };
    const auto strangerInFront = [](World& w, bool on) { w.desktop->frontmost = on ? stranger : editor; };
    const QList<Event> pasted { Event::pasteFallbackStarted, Event::pasteAccepted };
    const QList<Event> noField { Event::accessibilityPreparationStarted, Event::insertionFocusedProcessChanged };
    constexpr int last = FocusedTextTargetHandler::pasteChecks;
    // As many checks as fit in the time a slow application is given.
    constexpr int untilTheSlowBound = -1;
    const struct {
        std::string name;
        std::function<void(World&, bool)> away; // the application's state during the first checks, or not
        int checksAway;
        bool windowAnchor; // captured through its window, its focused object taking no text
        bool result;
        int checks;
        QList<Event> events;
    } cases[] = {
        { "slow once", slow, 1, false, true, 2, pasted },
        { "slow for all but the last", slow, last - 1, false, true, last, pasted },
        // A slow application is asked for longer than a field that is not back.
        { "slow for more than the checks of a field not back", slow, last + 2, false, true, last + 3,
            pasted },
        { "always slow", slow, 1000, false, false, untilTheSlowBound, noField },
        { "the field's focus back after a pause", fieldUnfocused, 1, false, true, 2, pasted },
        { "the field's focus never back", fieldUnfocused, last, false, false, last, noField },
        { "its window active again after a pause", noWindowActive, 2, true, true, 3, pasted },
        { "a password field", passwordField, last, false, false, 1, { Event::insertionFocusedProcessChanged } },
        { "another application in front", strangerInFront, last, false, false, 1,
            { Event::insertionFrontmostChanged } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const std::optional<DictationTarget> target = world.capturedForPaste(c.windowAnchor);
        ASSERT_TRUE(target);
        const qsizetype pausesBefore = world.pauses.size();
        const qsizetype limitsBefore = world.desktop->limits.size();
        // The last look before the keys sets a limit of its own.
        static_assert(LastLookBeforeKeys::bound != FocusedTextTargetChecks::checkBound);
        const auto checks = [&] {
            return static_cast<int>(
                world.desktop->limits.mid(limitsBefore).count(FocusedTextTargetChecks::checkBound));
        };
        c.away(world, true);

        const auto released = world.clock->now();
        QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *target);
        while (!World::settled(inserting)
            && world.clock->now() - released < 2 * FocusedTextTargetHandler::slowTargetBound) {
            if (checks() >= c.checksAway)
                c.away(world, false);
            world.clock->advance(FocusedTextTargetHandler::pasteCheckPause);
        }
        EXPECT_EQ(world.finish(std::move(inserting)), c.result);

        if (c.checks == untilTheSlowBound) {
            EXPECT_GT(checks(), FocusedTextTargetHandler::pasteChecks);
            EXPECT_GE(world.clock->now() - released, FocusedTextTargetHandler::slowTargetBound);
            EXPECT_LT(world.clock->now() - released, FocusedTextTargetHandler::slowTargetBound + 1s);
        } else {
            EXPECT_EQ(checks(), c.checks);
        }
        EXPECT_EQ(world.diagnostics->events, c.events);
        EXPECT_EQ(world.poster->posted.size(), c.result ? 1 : 0);
        EXPECT_EQ(world.handler().storedTargetCount(), 0) << "the target serves one paste";
        EXPECT_EQ(world.selection->contents, userClipboard);
        // The main thread never sleeps in a check: the pause between checks is awaited.
        EXPECT_EQ(world.pauses.size(), pausesBefore);
    }
}

// An application too slow to say where its focus is at the press (no answer from its tree or
// its menus within the capture's bound), or one that shows an object taking no text there while
// its menus are too slow to say whether Paste would take it, is captured all the same, the
// microphone not kept waiting; at the paste its focused field is found and checked as any other,
// so the text lands only in a field of the same application that takes text and is no password
// field.
TEST(FocusedTextTargetHandlerTest, AFieldTooSlowToFindAtThePressIsLookedForAtThePaste)
{
    using namespace std::chrono_literals;
    const struct {
        std::string name;
        std::function<void(World&)> atPress;
        QList<Event> events;
        std::function<void(World&)> answersAgain;
    } slowAtPress[] = {
        { "the focus",
            [](World& w) {
                w.desktop->applications[editor].focusTakes = 700ms;
                w.desktop->onQuery = [&w] { w.clock->advance(30ms); };
            },
            { Event::accessibilityPreparationStarted, Event::captureSucceeded },
            [](World& w) { w.desktop->applications[editor].focusTakes.reset(); } },
        { "the menus, a panel focused",
            [](World& w) {
                w.desktop->objects[u"/panel"_s] = Object { editor, plain(u"AXGroup"_s), {}, {} };
                w.desktop->applications[editor].focusedElement = u"/panel"_s;
                w.desktop->onQuery = [&w] { w.clock->advance(50ms); };
            },
            { Event::captureSucceeded },
            [](World& w) { w.desktop->applications[editor].focusedElement = u"/entry"_s; } },
    };
    const struct {
        std::string name;
        std::function<void(World&)> atPaste;
        bool result;
        QList<Event> events;
    } cases[] = {
        { "answers at the paste", {}, true, { Event::pasteFallbackStarted, Event::pasteAccepted } },
        { "a password field by then",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s; },
            false, { Event::insertionFocusedProcessChanged } },
        { "no field that takes text",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes = plain(u"AXGroup"_s); }, false,
            { Event::insertionFocusedProcessChanged } },
        { "another application in front", [](World& w) { w.desktop->frontmost = stranger; }, false,
            { Event::insertionFrontmostChanged } },
    };
    for (const auto& slow : slowAtPress) {
        for (const auto& c : cases) {
            SCOPED_TRACE(slow.name + ", " + c.name);
            World world;
            slow.atPress(world);
            const DictationTargetCaptureOutcome captured = world.capture();
            ASSERT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::captured);
            EXPECT_EQ(world.diagnostics->events, slow.events);
            world.diagnostics->events.clear();
            slow.answersAgain(world);
            world.desktop->onQuery = {};
            if (c.atPaste)
                c.atPaste(world);

            EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *captured.target())), c.result);
            EXPECT_EQ(world.diagnostics->events, c.events);
            EXPECT_EQ(world.poster->posted.size(), c.result ? 1 : 0);
            EXPECT_EQ(world.selection->contents, userClipboard);
        }
    }

    // Menus read to the end without a Paste item leave the object as unsupported as before.
    World world;
    slowAtPress[1].atPress(world);
    world.desktop->onQuery = {};
    world.disablePasteCommand();
    EXPECT_EQ(world.capture().kind(), DictationTargetCaptureOutcome::Kind::unavailable);
    EXPECT_EQ(world.diagnostics->events, QList<Event> { Event::captureTargetUnsupported });
}

// The check before the paste is a while old when the keys go out: the clipboard is served and
// the target given its time first. So the field is asked once more right then, after the
// clipboard was taken and before any key, and a field that has become a password field in the
// meantime (its role, or the subrole that a password role or a page's password input type
// gives it), is gone, or cannot say in any of its looks what it is now, gets nothing: the
// user's clipboard is put back and the text stays with the caller. A field that was only slow
// to answer one look is asked again, and its next answer decides.
TEST(FocusedTextTargetHandlerTest, TheLastLookBeforeTheKeysRefusesAFieldThatBecameAPasswordField)
{
    using namespace std::chrono_literals;
    const QList<Event> refused { Event::pasteFallbackStarted, Event::insertionFocusedProcessChanged };
    const struct {
        std::string name;
        // What happens to the field while the paste waits for its keys.
        std::function<void(World&)> meanwhile;
        bool typed;
        QList<Event> events;
        int looks = 1;
    } cases[] = {
        { "still a plain field", {}, true, { Event::pasteFallbackStarted, Event::pasteAccepted } },
        { "its role became a password text",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.role = u"password text"_s; }, false,
            refused },
        { "a password subrole", // a password role, or a page's input of type password
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s; },
            false, refused },
        { "gone", [](World& w) { w.desktop->objects.remove(u"/entry"_s); }, false, refused },
        { "no answer within any look's bound",
            [](World& w) {
                w.desktop->applications[editor].freshLookTakes = LastLookBeforeKeys::bound + 1ms;
            },
            false, refused, LastLookBeforeKeys::attempts },
        { "no answer to the first look, a plain field to the next",
            [](World& w) {
                w.desktop->applications[editor].freshLookTakes = w.desktop->currentLooks.size() == 1
                    ? std::optional(LastLookBeforeKeys::bound + 1ms)
                    : std::nullopt;
            },
            true, { Event::pasteFallbackStarted, Event::pasteAccepted }, 2 },
        { "no answer to the first look, a password field to the next",
            [](World& w) {
                w.desktop->applications[editor].freshLookTakes = w.desktop->currentLooks.size() == 1
                    ? std::optional(LastLookBeforeKeys::bound + 1ms)
                    : std::nullopt;
                w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s;
            },
            false, refused, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_TRUE(captured.target());
        world.diagnostics->events.clear();
        // The change comes as the field is looked at: every question before saw a plain field.
        bool clipboardTakenBeforeTheLook = false;
        qsizetype keysBeforeTheLook = -1;
        world.desktop->onCurrentLook = [&] {
            clipboardTakenBeforeTheLook = !world.selection->ownings.isEmpty();
            keysBeforeTheLook = world.poster->posted.size();
            if (c.meanwhile)
                c.meanwhile(world);
        };

        EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *captured.target())), c.typed);

        EXPECT_EQ(world.desktop->currentLooks, QList<QString>(c.looks, u"/entry"_s));
        EXPECT_TRUE(clipboardTakenBeforeTheLook);
        EXPECT_EQ(keysBeforeTheLook, 0);
        EXPECT_EQ(world.diagnostics->events, c.events);
        EXPECT_EQ(world.poster->posted.size(), c.typed ? 1 : 0);
        EXPECT_EQ(world.selection->contents, userClipboard);
        const PasteStepTimes& steps = world.inserter->lastSteps();
        EXPECT_TRUE(steps.fieldLooked.has_value());
        EXPECT_EQ(steps.keystrokePosted.has_value(), c.typed);
        // The look asks no longer than its bound, and lifts its limit after.
        ASSERT_GE(world.desktop->limits.size(), 2);
        EXPECT_EQ(world.desktop->limits.mid(world.desktop->limits.size() - 2),
            (QList<std::optional<std::chrono::milliseconds>> { LastLookBeforeKeys::bound,
                std::nullopt }));
    }
}

// A page still building a large tree: the search for its focused field runs out of time and
// finds only what holds the focus around it (a pane), which takes no text. That is too
// slow, not unsupported: the press is captured, the microphone not kept waiting, and the field
// is looked for at the paste, in the window in front at the press and in the process that
// answered then. Anything else (no field by then, another window or process, a password field)
// sends the text to the result window. An application that answered in time with such an
// object is still unsupported.
TEST(FocusedTextTargetHandlerTest, APageStillBuildingItsTreeIsLookedForAtThePaste)
{
    using namespace std::chrono_literals;
    static constexpr quint32 browserWindow = 0x2a00007;
    const auto buildingPage = [](World& w) {
        w.desktop->window = browserWindow;
        w.disablePasteCommand();
        w.desktop->objects[u"/document"_s] = Object { editor, plain(u"AXGroup"_s), {}, {} };
        w.desktop->objects[u"/renderer-entry"_s] = Object { renderer, field(), {}, {} };
        w.desktop->applications[editor].focusTakes = 700ms;
        w.desktop->applications[editor].focusedWhenTooSlow = u"/document"_s;
    };
    const QList<Event> pasted { Event::pasteFallbackStarted, Event::pasteAccepted };
    const struct {
        std::string name;
        std::function<void(World&)> atPaste;
        bool result;
        QList<Event> events;
    } cases[] = {
        { "a field focused there at the paste", {}, true, pasted },
        { "still nothing that takes text",
            [](World& w) { w.desktop->applications[editor].focusedElement = u"/document"_s; }, false,
            { Event::insertionFocusedProcessChanged } },
        { "another window of the same process in front",
            [](World& w) { w.desktop->window = browserWindow + 1; }, false,
            { Event::insertionFocusedProcessChanged } },
        { "a field of another process of the application",
            [](World& w) { w.desktop->applications[editor].focusedElement = u"/renderer-entry"_s; }, false,
            { Event::insertionFocusedProcessChanged } },
        { "a password field by then",
            [](World& w) { w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s; },
            false, { Event::insertionFocusedProcessChanged } },
        { "another application in front", [](World& w) { w.desktop->frontmost = stranger; }, false,
            { Event::insertionFrontmostChanged } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        buildingPage(world);
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::captured);
        EXPECT_EQ(captured.target()->processIdentifier, editor);
        EXPECT_EQ(world.diagnostics->events, QList<Event> { Event::captureSucceeded });
        world.diagnostics->events.clear();
        // The page has built its tree by the time the text is ready.
        world.desktop->applications[editor].focusTakes.reset();
        if (c.atPaste)
            c.atPaste(world);

        EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *captured.target())), c.result);
        EXPECT_EQ(world.diagnostics->events, c.events);
        EXPECT_EQ(world.poster->posted.size(), c.result ? 1 : 0);
        EXPECT_EQ(world.handler().storedTargetCount(), 0);
        EXPECT_EQ(world.selection->contents, userClipboard);
    }

    SCOPED_TRACE("answered in time");
    World world;
    buildingPage(world);
    world.desktop->applications[editor].focusTakes.reset();
    world.desktop->applications[editor].focusedElement = u"/document"_s;
    EXPECT_EQ(world.capture().kind(), DictationTargetCaptureOutcome::Kind::unavailable);
    EXPECT_EQ(world.diagnostics->events, QList<Event> { Event::captureTargetUnsupported });
    EXPECT_EQ(world.handler().storedTargetCount(), 0);
}

// A page still building its tree answers at once, with its document holding the focus and
// saying it is busy, before its field has the focus; a browser between two pages answers with
// the document of the page it left or of the new page before its content; and a built page
// whose script has just given its field the focus still shows its document focused until its
// tree catches up. All are too slow, not unsupported: the press is captured and the text lands
// only when a field of that window and process is focused at the paste; a document that still
// holds the focus then sends the text to the result window.
TEST(FocusedTextTargetHandlerTest, APageWhoseDocumentHoldsTheFocusIsLookedForAtThePaste)
{
    static constexpr quint32 browserWindow = 0x2a00009;
    const struct {
        std::string name;
        bool busy;
        bool betweenPages;
        // Where the focus is when the text is ready: the field, or still the document.
        QString focusedAtPaste;
        DictationTargetCaptureOutcome::Kind atPress;
        QList<Event> pressEvents;
        bool pasted;
        QList<Event> pasteEvents;
    } cases[] = {
        { "busy, a field focused at the paste", true, false, u"/entry"_s,
            DictationTargetCaptureOutcome::Kind::captured, { Event::captureSucceeded }, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted } },
        { "busy, still no field at the paste", true, false, u"/document"_s,
            DictationTargetCaptureOutcome::Kind::captured, { Event::captureSucceeded }, false,
            { Event::insertionFocusedProcessChanged } },
        { "between two pages, a field focused at the paste", false, true, u"/entry"_s,
            DictationTargetCaptureOutcome::Kind::captured, { Event::captureSucceeded }, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted } },
        { "built, the field focused by the paste", false, false, u"/entry"_s,
            DictationTargetCaptureOutcome::Kind::captured, { Event::captureSucceeded }, true,
            { Event::pasteFallbackStarted, Event::pasteAccepted } },
        { "built, still no field at the paste", false, false, u"/document"_s,
            DictationTargetCaptureOutcome::Kind::captured, { Event::captureSucceeded }, false,
            { Event::insertionFocusedProcessChanged } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.showPageDocument(browserWindow, c.busy, c.betweenPages);
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_EQ(captured.kind(), c.atPress);
        EXPECT_EQ(world.diagnostics->events, c.pressEvents);
        world.diagnostics->events.clear();
        if (!captured.target()) {
            EXPECT_EQ(world.handler().storedTargetCount(), 0);
            continue;
        }
        EXPECT_EQ(captured.target()->processIdentifier, editor);
        // The page has built its tree by the time the text is ready.
        world.desktop->objects[u"/document"_s].attributes.busy = false;
        world.desktop->objects[u"/document"_s].betweenPages = false;
        world.desktop->applications[editor].focusedElement = c.focusedAtPaste;

        EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *captured.target())), c.pasted);
        EXPECT_EQ(world.diagnostics->events, c.pasteEvents);
        EXPECT_EQ(world.poster->posted.size(), c.pasted ? 1 : 0);
        EXPECT_EQ(world.handler().storedTargetCount(), 0);
        EXPECT_EQ(world.selection->contents, userClipboard);
    }
}

// The handler can go while a paste waits to check again; the paste then ends without text.
TEST(FocusedTextTargetHandlerTest, APasteWaitingToCheckAgainEndsWhenTheHandlerGoes)
{
    using namespace std::chrono_literals;
    World world;
    const DictationTargetCaptureOutcome captured = world.capture();
    ASSERT_TRUE(captured.target());
    world.desktop->applications[editor].focusTakes = 700ms;
    QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
    // The first check has answered and the paste waits for its pause.
    ASSERT_FALSE(World::settled(inserting));
    ASSERT_EQ(world.clock->pendingAlarmCount(), 1u);
    world.dropHandler();
    world.desktop->applications[editor].focusTakes.reset();
    // Ended at once, as a cancelled wait ends, without waiting for the pause.
    ASSERT_TRUE(World::settled(inserting));
    EXPECT_THROW(test::runUntilFinished(std::move(inserting)), CancellationError);
    EXPECT_TRUE(world.poster->posted.isEmpty());
}

// The application quitting ends an insertion that waits for the shortcut's keys to come up: it
// would otherwise wait past the event loop and never end. Nothing is typed and the clipboard is
// never touched.
TEST(FocusedTextTargetHandlerTest, AQuitEndsAnInsertionWaitingForTheShortcutsKeys)
{
    World world;
    const DictationTargetCaptureOutcome captured = world.capture();
    ASSERT_TRUE(captured.target());
    world.release->gate.close();
    QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
    ASSERT_TRUE(test::runUntil([&] { return world.release->gate.waitingCount() == 1; }));
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    ASSERT_TRUE(World::settled(inserting));
    EXPECT_THROW(test::runUntilFinished(std::move(inserting)), CancellationError);
    EXPECT_TRUE(world.poster->posted.isEmpty());
    EXPECT_EQ(world.selection->readCount, 0);
    EXPECT_TRUE(world.selection->ownings.isEmpty());
}

// The fake's answers from a thread of its own, as the system's desktop gives them: jobs run there
// in order, and every question asked anywhere else is counted.
class OwnThreadDesktop final : public AccessibilityDesktop {
public:
    explicit OwnThreadDesktop(std::shared_ptr<FakeAccessibilityDesktop> fake)
        : m_fake(std::move(fake))
    {
    }

    int questions() const { return m_questions; }
    int questionsElsewhere() const { return m_elsewhere; }

    void post(std::function<void()> job) override
    {
        m_worker.post([this, job = std::move(job)] {
            m_thread = QThread::currentThread();
            job();
        });
    }
    bool isTrusted() override { return asked().isTrusted(); }
    bool isSecureInputEnabled() override { return asked().isSecureInputEnabled(); }
    std::optional<qint32> frontmostProcessIdentifier() override { return asked().frontmostProcessIdentifier(); }
    std::optional<QString> frontmostWindowClass() override { return asked().frontmostWindowClass(); }
    std::optional<quint32> frontmostWindow() override { return asked().frontmostWindow(); }
    QList<qint32> windowOwnerProcesses() override { return asked().windowOwnerProcesses(); }
    QList<qint32> accessibleProcesses() override { return asked().accessibleProcesses(); }
    void limitQuestions(std::optional<std::chrono::milliseconds> budget) override
    {
        asked().limitQuestions(budget);
    }
    int unansweredQuestions() const override { return asked().unansweredQuestions(); }
    void followFocus(bool follow) override { asked().followFocus(follow); }
    std::optional<AccessibleElement> focusedElement(qint32 pid, std::chrono::milliseconds budget) override
    {
        return asked().focusedElement(pid, budget);
    }
    std::optional<AccessibleElement> focusedWindow(qint32 pid, std::chrono::milliseconds budget) override
    {
        return asked().focusedWindow(pid, budget);
    }
    void prepareAccessibility(qint32 pid) override { asked().prepareAccessibility(pid); }
    std::optional<qint32> processIdentifier(const AccessibleElement& element) override
    {
        return asked().processIdentifier(element);
    }
    AccessibleElementAttributes attributes(const AccessibleElement& element) override
    {
        return asked().attributes(element);
    }
    std::optional<AccessibleElementAttributes> currentAttributes(
        const AccessibleElement& element, std::chrono::milliseconds budget) override
    {
        return asked().currentAttributes(element, budget);
    }
    bool isBetweenPages(const AccessibleElement& element) override { return asked().isBetweenPages(element); }
    QList<AccessibleElement> editableAncestors(const AccessibleElement& element) override
    {
        return asked().editableAncestors(element);
    }
    std::optional<AccessibleElement> menuBar(qint32 pid, std::chrono::milliseconds budget) override
    {
        return asked().menuBar(pid, budget);
    }
    QList<AccessibleElement> children(const AccessibleElement& element) override
    {
        return asked().children(element);
    }
    AccessibleElementAttributes attributes(
        const AccessibleElement& element, std::chrono::milliseconds budget) override
    {
        return asked().attributes(element, budget);
    }
    QList<AccessibleElement> children(const AccessibleElement& element, std::chrono::milliseconds budget) override
    {
        return asked().children(element, budget);
    }

private:
    FakeAccessibilityDesktop& asked() const
    {
        ++m_questions;
        if (QThread::currentThread() != m_thread.load())
            ++m_elsewhere;
        return *m_fake;
    }

    std::shared_ptr<FakeAccessibilityDesktop> m_fake;
    mutable std::atomic<int> m_questions = 0;
    mutable std::atomic<int> m_elsewhere = 0;
    std::atomic<QThread*> m_thread = nullptr;
    Worker m_worker { QStringLiteral("desktop") };
};

// The main thread asks the desktop nothing: following the focus, a capture (its menus
// included) and the check before a paste hand every question to the desktop's thread, and the
// main thread goes on turning until the answer is back.
TEST(FocusedTextTargetHandlerTest, EveryQuestionIsAskedOnTheDesktopsThread)
{
    World world;
    const auto threaded = std::make_shared<OwnThreadDesktop>(world.desktop);
    world.asked = threaded;

    world.handler().followFocus(true);
    const DictationTargetCaptureOutcome captured = world.capture();
    ASSERT_TRUE(captured.target());
    EXPECT_EQ(world.diagnostics->events,
        (QList<Event> { Event::captureSystemPasteCapabilityAccepted, Event::captureSucceeded }));
    QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
    // The text was fetched; the paste keeps it a moment for a second request.
    ASSERT_TRUE(test::runUntil([&] { return world.clock->pendingAlarmCount() == 1; }));
    world.clock->advance(TransientPasteInserter::secondRequestGrace);
    EXPECT_TRUE(test::runUntilFinished(std::move(inserting)));
    world.handler().followFocus(false);
    // Jobs run in order: once this one has, so has every job before it.
    test::askDesktop(*threaded, [] { return true; });

    EXPECT_EQ(world.poster->posted, QList<PasteChord> { PasteChord::controlV });
    // The last look before the keys among them.
    EXPECT_EQ(world.desktop->currentLooks.size(), 1);
    EXPECT_EQ(world.desktop->followed, (QList<bool> { true, false }));
    EXPECT_GT(threaded->questions(), 0);
    EXPECT_EQ(threaded->questionsElsewhere(), 0);
}

TEST(FocusedTextTargetHandlerTest, FollowsTheFocusWhileTheShortcutIsArmed)
{
    World world;
    world.handler().followFocus(true);
    world.handler().followFocus(false);
    EXPECT_EQ(world.desktop->followed, (QList<bool> { true, false }));
}

TEST(FocusedTextTargetHandlerTest, ServesTheEngineThroughItsTargetPort)
{
    World world;
    DictationTargetHandling& adapter = world.handler();

    const DictationTargetCaptureOutcome captured = test::runUntilFinished(adapter.capture());
    ASSERT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::captured);
    EXPECT_EQ(captured.target()->processIdentifier, editor);
    EXPECT_TRUE(world.finish(adapter.insert(u"x"_s, *captured.target())));

    const DictationTargetCaptureOutcome again = test::runUntilFinished(adapter.capture());
    adapter.discard(*again.target());
    EXPECT_FALSE(world.finish(adapter.insert(u"x"_s, *again.target())));

    world.desktop->secureInput = true;
    EXPECT_EQ(test::runUntilFinished(adapter.capture()), DictationTargetCaptureOutcome::blocked());
    world.desktop->secureInput = false;
    world.desktop->frontmost.reset();
    EXPECT_EQ(test::runUntilFinished(adapter.capture()), DictationTargetCaptureOutcome::unavailable());
}

} // namespace
} // namespace vantro
