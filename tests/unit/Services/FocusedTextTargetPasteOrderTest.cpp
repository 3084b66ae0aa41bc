// The order of one insertion, whatever the toolkit: the shortcut's keys up before anything
// looks at the target; the check, its retries counted from then; the clipboard; the last look,
// with the keys right after it; and the user's clipboard back once the text shows in the field.
#include "TargetHandlerWorld.h"

#include "Services/LastLookBeforeKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Event = InsertionDiagnosticEvent;

const QList<Event> pasted { Event::pasteFallbackStarted, Event::pasteAccepted };

// How many checks before a paste have been made since `from` (each sets the check's limit).
int checksSince(const World& world, qsizetype from)
{
    return static_cast<int>(world.desktop->limits.mid(from).count(FocusedTextTargetChecks::checkBound));
}

// While the shortcut's keys are down nothing is asked of the target and the clipboard is left
// alone; the check comes once they are up. A hand still on them past the bound keeps the text
// for the user with a notice, and no failure is recorded (no problem report follows).
TEST(FocusedTextTargetPasteOrderTest, NothingLooksAtTheTargetUntilTheShortcutsKeysAreUp)
{
    const struct {
        const char* name;
        bool keysCameUp;
        bool result;
        QList<Event> events;
        QList<InsertionNotice> notices;
    } cases[] = {
        { "the keys come up", true, true, pasted, {} },
        { "still held past the bound", false, false, {}, { InsertionNotice::shortcutStillHeld } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_TRUE(captured.target());
        world.diagnostics->events.clear();
        const qsizetype limitsBefore = world.desktop->limits.size();
        const qsizetype askedBefore = world.desktop->asked.size();
        world.release->gate.close();
        world.release->answer = c.keysCameUp;

        QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
        ASSERT_TRUE(test::runUntil([&] { return world.release->gate.waitingCount() == 1; }));
        // A person's long hold: the check's retries are still all to come.
        world.clock->advance(1500ms);
        test::drain();
        EXPECT_EQ(world.release->bounds,
            QList<std::chrono::milliseconds> { FocusedTextTargetHandler::shortcutReleaseBound });
        EXPECT_EQ(checksSince(world, limitsBefore), 0);
        EXPECT_EQ(world.desktop->asked.size(), askedBefore);
        EXPECT_EQ(world.selection->readCount, 0);
        EXPECT_TRUE(world.selection->ownings.isEmpty());

        world.release->gate.open();
        EXPECT_EQ(world.finish(std::move(inserting)), c.result);
        EXPECT_TRUE(sameItems(world.diagnostics->events, c.events));
        EXPECT_TRUE(sameItems(world.diagnostics->notices, c.notices));
        EXPECT_EQ(world.poster->posted.size(), c.result ? 1 : 0);
        EXPECT_EQ(world.selection->contents, userClipboard);
        EXPECT_EQ(world.handler().storedTargetCount(), 0) << "the target serves one insertion";
        if (!c.keysCameUp) {
            EXPECT_EQ(checksSince(world, limitsBefore), 0);
            EXPECT_TRUE(world.selection->ownings.isEmpty()) << "the clipboard was touched";
        }
    }
}

// A toolkit shows no focused field while another client holds the keyboard and gives the field
// its focus back a moment after the grab ends: the checks count from the keys coming up, so a
// long hold costs none of them.
TEST(FocusedTextTargetPasteOrderTest, TheChecksCountFromTheKeysComingUp)
{
    World world;
    const DictationTargetCaptureOutcome captured = world.capture();
    ASSERT_TRUE(captured.target());
    world.diagnostics->events.clear();
    // The grab holds the keyboard: no field focused.
    world.desktop->applications[editor].focusedElement.reset();
    world.release->gate.close();
    const qsizetype limitsBefore = world.desktop->limits.size();
    QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
    ASSERT_TRUE(test::runUntil([&] { return world.release->gate.waitingCount() == 1; }));
    world.clock->advance(FocusedTextTargetHandler::pasteChecks * FocusedTextTargetHandler::pasteCheckPause * 3);
    world.release->gate.open();
    // The field has its focus back after the second check.
    while (!World::settled(inserting) && checksSince(world, limitsBefore) < 2)
        world.clock->advance(FocusedTextTargetHandler::pasteCheckPause);
    world.desktop->applications[editor].focusedElement = u"/entry"_s;
    EXPECT_TRUE(world.finish(std::move(inserting)));
    EXPECT_EQ(checksSince(world, limitsBefore), 3);
    EXPECT_TRUE(sameItems(world.diagnostics->events, pasted));
}

// The text goes into the window that was in front at the press and no other: another window of
// the same application (a second document) gets nothing. The keys carry that window, for the X
// server to check with them that the keyboard is still in it.
TEST(FocusedTextTargetPasteOrderTest, TheTextGoesOnlyIntoTheWindowInFrontAtThePress)
{
    constexpr quint32 document = 0x1c00007;
    const struct {
        const char* name;
        std::optional<quint32> windowAtPaste;
        bool result;
        QList<Event> events;
    } cases[] = {
        { "the same window", document, true, pasted },
        { "another window of the same application", document + 5, false, { Event::insertionFocusedProcessChanged } },
        { "no window in front", std::nullopt, false, { Event::insertionFocusedProcessChanged } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.desktop->window = document;
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_TRUE(captured.target());
        world.diagnostics->events.clear();
        world.desktop->window = c.windowAtPaste;
        EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *captured.target())), c.result);
        EXPECT_TRUE(sameItems(world.diagnostics->events, c.events));
        EXPECT_EQ(world.poster->posted.size(), c.result ? 1 : 0);
        if (c.result)
            EXPECT_EQ(world.poster->guards, (QList<PasteGuard> { { document, world.selection->window } }));
        EXPECT_EQ(world.selection->contents, userClipboard);
    }
}

// The last look asks the field afresh, right before the keys and on the same thread as them: a
// field that gave the focus to another object of its window (a password field below it, moved
// to by the page), a window anchor no longer active, gets nothing; the keys follow the look at
// once. The X server's own "no" (the keyboard in another window) keeps the keys back the same.
TEST(FocusedTextTargetPasteOrderTest, TheLastLookAndTheKeysGoTogether)
{
    const struct {
        const char* name;
        bool windowAnchor;
        // What happens as the field is looked at.
        std::function<void(World&)> meanwhile;
        std::optional<PasteKeysOutcome> server;
        bool result;
        QList<Event> events;
        QList<InsertionNotice> notices;
    } cases[] = {
        { "still focused", false, {}, std::nullopt, true, pasted, {} },
        { "the focus moved to another field",
            false, [](World& w) { w.desktop->applications[editor].focusedElement = u"/entry2"_s; }, std::nullopt, false,
            { Event::pasteFallbackStarted, Event::insertionFocusedProcessChanged },
            { InsertionNotice::fieldNotFocused } },
        { "the focus moved to a password field below it",
            false,
            [](World& w) {
                AccessibleElementAttributes secret = field();
                secret.subrole = u"AXSecureTextField"_s;
                w.desktop->objects[u"/secret"_s] = Object { editor, secret, {}, {} };
                w.desktop->applications[editor].focusedElement = u"/secret"_s;
            },
            std::nullopt, false, { Event::pasteFallbackStarted, Event::insertionFocusedProcessChanged },
            { InsertionNotice::fieldNotFocused } },
        { "the field became a password field",
            false, [](World& w) { w.desktop->objects[u"/entry"_s].attributes.subrole = u"AXSecureTextField"_s; },
            std::nullopt, false, { Event::pasteFallbackStarted, Event::insertionFocusedProcessChanged },
            { InsertionNotice::fieldHidesText } },
        { "a window anchor still active", true, {}, std::nullopt, true, pasted, {} },
        { "a window anchor no longer active", true,
            [](World& w) { w.desktop->applications[editor].focusedWindow = u"/window2"_s; }, std::nullopt, false,
            { Event::pasteFallbackStarted, Event::insertionFocusedProcessChanged },
            { InsertionNotice::fieldNotFocused } },
        { "the keyboard in another window by the keys", false, {}, PasteKeysOutcome::focusElsewhere, false,
            { Event::pasteFallbackStarted, Event::insertionFocusedProcessChanged },
            { InsertionNotice::keyboardElsewhere } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const std::optional<DictationTarget> target = world.capturedForPaste(c.windowAnchor);
        ASSERT_TRUE(target);
        qsizetype keysBeforeTheLook = -1;
        world.desktop->onCurrentLook = [&] {
            keysBeforeTheLook = world.poster->posted.size();
            if (c.meanwhile)
                c.meanwhile(world);
        };
        if (c.server)
            world.poster->outcome = *c.server;

        EXPECT_EQ(world.finish(world.handler().insert(u"dictated"_s, *target)), c.result);
        EXPECT_EQ(keysBeforeTheLook, 0);
        EXPECT_TRUE(sameItems(world.diagnostics->events, c.events));
        EXPECT_TRUE(sameItems(world.diagnostics->notices, c.notices));
        const bool keysSent = c.result || c.server.has_value();
        EXPECT_EQ(world.poster->posted.size(), keysSent ? 1 : 0);
        // The keys went out from the look's own job, never through a hand-over of their own.
        EXPECT_EQ(world.poster->postedAsync, 0);
        EXPECT_EQ(world.selection->contents, userClipboard);
    }
}

// A page too slow at the press is looked for at the paste while it says it is still being built
// (or is between pages), past the usual few checks, up to a bound counted from the keys coming
// up, and for the usual few checks once it stops saying so; the text lands once its field has the
// focus. A page that is built and holds no field, or is busy past the bound, gets nothing.
TEST(FocusedTextTargetPasteOrderTest, APageStillBuildingAtThePasteIsWaitedForWithinItsBound)
{
    const struct {
        const char* name;
        bool busy;
        // After how many checks the field has the focus; none: never.
        std::optional<int> fieldAfter;
        // After how many checks the page stops saying it is busy; none: never.
        std::optional<int> builtAfter;
        bool result;
        QList<Event> events;
        // How many checks were made, when it matters.
        std::optional<int> checks;
    } cases[] = {
        { "built after eight checks", true, 8, std::nullopt, true, pasted, 9 },
        { "busy past the bound", true, std::nullopt, std::nullopt, false, { Event::insertionFocusedProcessChanged },
            std::nullopt },
        { "built, no field after the usual checks", false, 8, std::nullopt, false,
            { Event::insertionFocusedProcessChanged }, FocusedTextTargetHandler::pasteChecks },
        { "built after thirty checks, no field after it", true, std::nullopt, 30, false,
            { Event::insertionFocusedProcessChanged }, 30 + FocusedTextTargetHandler::pasteChecks },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.showPageDocument(0x2a00007, true);
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::captured);
        world.diagnostics->events.clear();
        world.desktop->objects[u"/document"_s].attributes.busy = c.busy;
        const qsizetype limitsBefore = world.desktop->limits.size();

        QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
        while (!World::settled(inserting)) {
            if (c.fieldAfter && checksSince(world, limitsBefore) >= *c.fieldAfter)
                world.desktop->applications[editor].focusedElement = u"/entry"_s;
            if (c.builtAfter && checksSince(world, limitsBefore) >= *c.builtAfter)
                world.desktop->objects[u"/document"_s].attributes.busy = false;
            world.clock->advance(FocusedTextTargetHandler::pasteCheckPause);
        }
        EXPECT_EQ(world.finish(std::move(inserting)), c.result);
        EXPECT_TRUE(sameItems(world.diagnostics->events, c.events));
        if (c.checks) {
            EXPECT_EQ(checksSince(world, limitsBefore), *c.checks);
        } else {
            // One check each pause until the bound, and the one that found it passed.
            const auto pause = FocusedTextTargetHandler::pasteCheckPause;
            EXPECT_EQ(checksSince(world, limitsBefore),
                (FocusedTextTargetHandler::foundAtPasteBound + pause - std::chrono::milliseconds(1)) / pause + 1);
        }
        EXPECT_EQ(world.selection->contents, userClipboard);
    }
}

// A press that caught the field of the page the browser was leaving (its objects still say they
// are focused for a while) finds, at the paste, no focus at all while the new page is built, the
// field of the press left behind: the new page is waited for as one still building, and its field
// gets the text once focused. A field that is simply gone is given the usual few checks.
TEST(FocusedTextTargetPasteOrderTest, AFieldLeftBehindOnThePageBeforeWaitsForTheNewPage)
{
    for (const bool leftBehind : { true, false }) {
        SCOPED_TRACE(leftBehind ? "left behind between pages" : "gone");
        World world;
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_TRUE(captured.target());
        world.diagnostics->events.clear();
        world.desktop->applications[editor].focusedElement.reset();
        world.desktop->objects[u"/entry"_s].betweenPages = leftBehind;
        const qsizetype limitsBefore = world.desktop->limits.size();
        QCoro::Task<bool> inserting = world.handler().insert(u"dictated"_s, *captured.target());
        while (!World::settled(inserting)) {
            // The new page's field has the focus after a dozen checks.
            if (checksSince(world, limitsBefore) >= 12)
                world.desktop->applications[editor].focusedElement = u"/entry2"_s;
            world.clock->advance(FocusedTextTargetHandler::pasteCheckPause);
        }
        EXPECT_EQ(world.finish(std::move(inserting)), leftBehind);
        EXPECT_EQ(checksSince(world, limitsBefore), leftBehind ? 13 : FocusedTextTargetHandler::pasteChecks);
        EXPECT_EQ(world.poster->posted.size(), leftBehind ? 1 : 0);
    }
}

// A field that can tell whether the text arrived is watched for it from before the keys: the
// user's clipboard comes back only once it did (or the bound passed, with a notice). A terminal
// (whose program echoes what it likes) and a window anchor are not watched: the fetch counts.
TEST(FocusedTextTargetPasteOrderTest, TheUserClipboardWaitsForTheTextToShowInTheField)
{
    const struct {
        const char* name;
        bool terminal;
        bool windowAnchor;
        std::optional<bool> landing;
        bool watched;
        QList<InsertionNotice> notices;
    } cases[] = {
        { "a field that shows the text", false, false, true, true, {} },
        { "a field that never shows it", false, false, false, true, { InsertionNotice::landingUnseen } },
        { "a field that can tell nothing", false, false, std::nullopt, true, {} },
        { "a terminal", true, false, true, false, {} },
        { "a window anchor", false, true, true, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (c.terminal)
            world.desktop->windowClass = u"xterm"_s;
        if (c.windowAnchor)
            world.desktop->applications[editor].focusedElement.reset();
        world.desktop->landing = c.landing;
        const DictationTargetCaptureOutcome captured = world.capture();
        ASSERT_TRUE(captured.target());
        world.diagnostics->events.clear();

        QCoro::Task<bool> inserting = world.handler().insert(u"two\nlines"_s, *captured.target());
        for (int step = 0; step < 100 && !World::settled(inserting); ++step)
            world.clock->advance(100ms);
        // Done as far as the caller is concerned once fetched; the text may stay on offer.
        EXPECT_TRUE(test::runUntilFinished(std::move(inserting)));
        for (int step = 0; step < 400 && world.inserter->activeTransactionIdentifier(); ++step) {
            EXPECT_EQ(world.selection->contents, SystemPasteboardTransaction::transientTargets(u"two\nlines"_s));
            world.clock->advance(100ms);
            test::drain();
        }
        EXPECT_FALSE(world.inserter->activeTransactionIdentifier());
        EXPECT_TRUE(sameItems(world.diagnostics->notices, c.notices));
        if (c.watched) {
            EXPECT_EQ(world.desktop->watches,
                (QList<std::pair<QString, QString>> { { u"/entry"_s, u"two\nlines"_s } }));
            EXPECT_EQ(world.desktop->watchesStopped, 1);
            EXPECT_GT(world.desktop->landingLooks, 0);
        } else {
            EXPECT_TRUE(world.desktop->watches.isEmpty());
            EXPECT_EQ(world.desktop->landingLooks, 0);
        }
        EXPECT_EQ(world.selection->contents, userClipboard);
    }
}

} // namespace
} // namespace vantro
