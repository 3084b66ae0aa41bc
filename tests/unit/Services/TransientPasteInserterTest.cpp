#include "Services/TransientPasteInserter.h"

#include "Platform/Clipboard/FakeClipboardSelection.h"
#include "Platform/Keyboard/FakePasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TextPasteCapabilityProbe.h"
#include "Services/TextPasteCommandCapabilityQuerying.h"
#include "Support/FakeClock.h"
#include "Support/MonotonicClock.h"
#include "support/EventLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Event = InsertionDiagnosticEvent;
using test::FakeClipboardSelection;

// What a user's clipboard may hold: text that is not valid UTF-8 and carries a NUL, a
// target whose property type differs from its name, 32-bit data and an empty form.
ClipboardContents richClipboard()
{
    return {
        { "text/plain", "text/plain", 8, "plain \x00\xff\xfe tail"_ba },
        { "UTF8_STRING", "UTF8_STRING", 8, "plain"_ba },
        { "image/png", "image/png", 8, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") },
        { "application/x-owner-ids", "CARDINAL", 32, QByteArray::fromHex("0100000002000000") },
        { "COMPOUND_TEXT", "COMPOUND_TEXT", 8, ""_ba },
    };
}

const ClipboardContents userCopy { { "UTF8_STRING", "UTF8_STRING", 8, "copied later"_ba } };

struct Fixture {
    Fixture()
    {
        inserter = std::make_shared<TransientPasteInserter>(
            std::make_shared<SystemPasteboardTransaction>(selection), poster, clock, diagnostics);
    }

    std::shared_ptr<FakeClipboardSelection> selection = std::make_shared<FakeClipboardSelection>();
    std::shared_ptr<FakePasteCommandPoster> poster = std::make_shared<FakePasteCommandPoster>();
    std::shared_ptr<FakeClock<MonotonicClock>> clock = std::make_shared<FakeClock<MonotonicClock>>();
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::shared_ptr<TransientPasteInserter> inserter;
    std::unique_ptr<Clock::Alarm> alarm;
};

struct TransactionCase {
    std::string name;
    ClipboardContents before;
    // Runs after the fixture holds `before`, before the insertion.
    std::function<void(Fixture&)> arrange;
    bool result;
    QList<Event> events;
    int posts;
    ClipboardContents after;
    // How often the clipboard was taken: for the text, then for the saved content.
    int ownings;
    QList<InsertionNotice> notices = {};
    friend void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }
};

class TransientPasteTransactionTest : public testing::TestWithParam<TransactionCase> { };

TEST_P(TransientPasteTransactionTest, LeavesTheClipboardAsItWasOrAsSomeoneElseLeftIt)
{
    const TransactionCase& c = GetParam();
    Fixture f;
    f.selection->contents = c.before;
    f.selection->fetchAnswers = { true };
    if (c.arrange)
        c.arrange(f);

    QCoro::Task<bool> inserting = f.inserter->insert(u"héllo 世界"_s, 4242);
    f.clock->advance(TransientPasteInserter::secondRequestGrace);

    EXPECT_EQ(test::runUntilFinished(std::move(inserting)), c.result);
    EXPECT_EQ(f.diagnostics->events, c.events);
    EXPECT_EQ(f.diagnostics->notices, c.notices);
    EXPECT_EQ(f.poster->posted.size(), c.posts);
    EXPECT_EQ(f.selection->contents, c.after);
    EXPECT_EQ(f.selection->ownings.size(), c.ownings);
    EXPECT_FALSE(f.inserter->activeTransactionIdentifier());
}

INSTANTIATE_TEST_SUITE_P(Cases, TransientPasteTransactionTest,
    testing::Values(
        TransactionCase { "EmptyClipboardIsEmptyAgain", {},
            [](Fixture& f) {
                f.poster->onPost = [&f] {
                    EXPECT_EQ(f.selection->releaseCount, 0);
                    return std::nullopt;
                };
            },
            true, { Event::pasteAccepted }, 1, {}, 1 },
        TransactionCase { "EveryTargetComesBackByteExactAndNothingIsAdded", richClipboard(), {}, true,
            { Event::pasteAccepted }, 1, richClipboard(), 2 },
        TransactionCase { "OwnerThatAnswersNothingIsNeverClobbered", richClipboard(),
            [](Fixture& f) { f.selection->readFails = true; }, false, { Event::pasteboardSnapshotFailed }, 0,
            richClipboard(), 0 },
        TransactionCase { "ClipboardThatCannotBeTakenIsLeftAlone", richClipboard(),
            [](Fixture& f) { f.selection->failingOwns = 1; }, false, { Event::pasteboardWriteFailed }, 0,
            richClipboard(), 1 },
        TransactionCase { "FailedKeystrokeRestoresAtOnce", richClipboard(),
            [](Fixture& f) { f.poster->outcome = PasteKeysOutcome::failed; }, false, { Event::pasteEventFailed }, 1,
            richClipboard(), 2 },
        // The X server, asked with the keys, says the keyboard is in another window now: none
        // went out, and the user's clipboard is back.
        TransactionCase { "KeyboardInAnotherWindowGetsNoKeys", richClipboard(),
            [](Fixture& f) { f.poster->outcome = PasteKeysOutcome::focusElsewhere; }, false,
            { Event::insertionFocusedProcessChanged }, 1, richClipboard(), 2, { InsertionNotice::keyboardElsewhere } },
        // The server names another owner of the clipboard before its notice reached us.
        TransactionCase { "ClipboardTakenAsTheKeysWereDueGetsNoKeys", richClipboard(),
            [](Fixture& f) {
                f.poster->onPost = [&f] {
                    f.selection->copyFromElsewhere(userCopy);
                    return std::optional(PasteKeysOutcome::clipboardTaken);
                };
            },
            false, { Event::pasteEventFailed }, 1, userCopy, 1, { InsertionNotice::clipboardTaken } },
        TransactionCase { "TextNobodyFetchedIsNotReportedAsPastedAndTheClipboardComesBack", richClipboard(),
            [](Fixture& f) { f.selection->fetchAnswers = { false }; }, false, { Event::pasteEventFailed }, 1,
            richClipboard(), 2 },
        TransactionCase { "CopyMadeBeforeTheKeysIsNeverPasted", richClipboard(),
            [](Fixture& f) {
                // The user copies while the keys wait for the target's look.
                f.selection->noticeGate.close();
                f.alarm = f.clock->schedule(f.clock->now() + 1ms, [&f] {
                    f.selection->copyFromElsewhere(userCopy);
                    f.selection->noticeGate.open();
                });
            },
            false, { Event::pasteEventFailed }, 0, userCopy, 1, { InsertionNotice::clipboardTaken } },
        TransactionCase { "CopyMadeBeforeTheTargetFetchedIsKept", richClipboard(),
            [](Fixture& f) {
                f.poster->onPost = [&f] {
                    f.selection->copyFromElsewhere(userCopy);
                    return std::nullopt;
                };
            },
            false, { Event::pasteEventFailed }, 1, userCopy, 1 },
        // Nobody of the target fetched the text, but someone else did after the keys.
        TransactionCase { "AFetchOnlyByAnotherProcessIsNoPasteAndIsNoted", richClipboard(),
            [](Fixture& f) {
                f.selection->fetchAnswers = {};
                f.poster->onPost = [&f] {
                    f.alarm = f.clock->schedule(f.clock->now() + 1ms, [&f] {
                        ++f.selection->foreignFetchCount;
                        f.selection->answerFetch(false);
                    });
                    return std::nullopt;
                };
            },
            false, { Event::pasteEventFailed }, 1, richClipboard(), 2, { InsertionNotice::fetchedElsewhere } },
        TransactionCase { "CopyMadeDuringTheGraceIsKept", richClipboard(),
            [](Fixture& f) {
                // Fetched at once; the user copies a moment later, before the grace ends.
                f.alarm = f.clock->schedule(
                    f.clock->now() + 1ms, [&f] { f.selection->copyFromElsewhere(userCopy); });
            },
            true, { Event::pasteAccepted }, 1, userCopy, 1 }),
    [](const testing::TestParamInfo<TransactionCase>& info) { return info.param.name; });

TEST(TransientPasteInserterTest, TheClipboardComesBackOnlyAfterTheTargetFetchedAndAGrace)
{
    Fixture f;
    f.selection->contents = richClipboard();
    QCoro::Task<bool> inserting = f.inserter->insert(u"late"_s, 7);
    const ClipboardContents served = SystemPasteboardTransaction::transientTargets(u"late"_s);

    // A slow target: however long it takes within the bound, the text stays on offer.
    f.clock->advance(30s);
    test::runFor(20ms);
    EXPECT_FALSE(inserting.isReady());
    EXPECT_EQ(f.selection->contents, served);
    EXPECT_TRUE(f.diagnostics->events.isEmpty());
    EXPECT_EQ(
        f.selection->fetchBounds, QList<std::chrono::milliseconds> { TransientPasteInserter::fetchBound });

    f.selection->answerFetch(true);
    EXPECT_EQ(f.diagnostics->events, QList<Event> { Event::pasteAccepted });
    f.clock->advance(TransientPasteInserter::secondRequestGrace - 1ms);
    EXPECT_EQ(f.selection->contents, served);
    f.clock->advance(1ms);
    EXPECT_TRUE(test::runUntilFinished(std::move(inserting)));
    EXPECT_EQ(f.selection->contents, richClipboard());
}

// The keys go out only once the target has looked at the clipboard's new owner (or the
// wait for that look has run out), and the event loop turns meanwhile.
TEST(TransientPasteInserterTest, TheKeysWaitForTheTargetsLookAtTheNewOwner)
{
    Fixture f;
    f.selection->contents = richClipboard();
    f.selection->noticeGate.close();
    f.selection->fetchAnswers = { true };
    QCoro::Task<bool> inserting = f.inserter->insert(u"looked"_s, 7);
    ASSERT_TRUE(test::runUntil([&] { return f.selection->noticeGate.waitingCount() == 1; }));
    EXPECT_EQ(f.selection->contents, SystemPasteboardTransaction::transientTargets(u"looked"_s));
    EXPECT_EQ(f.selection->noticeBounds,
        QList<std::chrono::milliseconds> { TransientPasteInserter::ownerNoticeBound });
    test::drain();
    EXPECT_TRUE(f.poster->posted.isEmpty());
    EXPECT_TRUE(f.selection->fetchBounds.isEmpty());

    f.selection->noticeGate.open();
    EXPECT_EQ(f.poster->posted, QList<PasteChord> { PasteChord::controlV });
    f.clock->advance(TransientPasteInserter::secondRequestGrace);
    EXPECT_TRUE(test::runUntilFinished(std::move(inserting)));
    EXPECT_EQ(f.diagnostics->events, QList<Event> { Event::pasteAccepted });
    EXPECT_EQ(f.selection->contents, richClipboard());
}

// The last look and the keys go together, once the target has looked at the new owner: the
// keys carry what the server must still say when they go out (the keyboard in the target's
// window, the clipboard ours), and a look that says no keeps them back.
TEST(TransientPasteInserterTest, TheLastLookAndTheKeysGoTogetherAfterTheOwnerLook)
{
    const struct {
        const char* name;
        bool fieldFit;
        bool result;
        QList<Event> events;
        int keys;
    } cases[] = {
        { "the field is still the one", true, true, { Event::pasteAccepted }, 1 },
        { "the field is no longer one to type into", false, false, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.selection->contents = richClipboard();
        f.selection->fetchAnswers = { true };
        f.selection->noticeGate.close();
        int looks = 0;
        TransientPasteInserter::Destination destination { 7, PasteChord::controlV, {}, 0x1c00007u, {}, {} };
        destination.keysAfterLook = [&](std::function<PasteKeysOutcome()> send) -> QCoro::Task<TransientPasteInserter::Keys> {
            ++looks;
            // The owner's look is over by now; the keys are the look's to send.
            EXPECT_TRUE(f.selection->noticeGate.isOpen());
            EXPECT_TRUE(f.poster->posted.isEmpty());
            TransientPasteInserter::Keys keys;
            keys.looked = std::chrono::steady_clock::now();
            if (c.fieldFit) {
                keys.outcome = send();
                keys.sent = std::chrono::steady_clock::now();
            }
            co_return keys;
        };
        QCoro::Task<bool> inserting = f.inserter->insert(u"looked"_s, destination);
        ASSERT_TRUE(test::runUntil([&] { return f.selection->noticeGate.waitingCount() == 1; }));
        test::drain();
        EXPECT_EQ(looks, 0);
        f.selection->noticeGate.open();
        f.clock->advance(TransientPasteInserter::secondRequestGrace);
        EXPECT_EQ(test::runUntilFinished(std::move(inserting)), c.result);
        EXPECT_EQ(looks, 1);
        EXPECT_EQ(f.poster->posted.size(), c.keys);
        EXPECT_EQ(f.poster->postedAsync, 0);
        if (c.keys == 1)
            EXPECT_EQ(f.poster->guards.first(), (PasteGuard { 0x1c00007u, 0x2a00001u }));
        EXPECT_EQ(f.diagnostics->events, c.events);
        EXPECT_EQ(f.selection->contents, richClipboard());
        EXPECT_FALSE(f.inserter->activeTransactionIdentifier());
        EXPECT_EQ(f.inserter->lastSteps().fieldLooked.has_value(), true);
    }
}

// The user's clipboard comes back once the field shows the text (after the grace for a second
// fetch); a target that fetched but shows nothing keeps the text on the clipboard until the
// bound, and a target that can tell nothing of its field gets the grace alone.
TEST(TransientPasteInserterTest, TheClipboardComesBackOnceTheTextShowsInTheField)
{
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        bool tells;
        // After how long past the fetch the field shows the text; none: never.
        std::optional<milliseconds> showsAfter;
        milliseconds restoredAfter;
        QList<InsertionNotice> notices;
    } cases[] = {
        { "shown by the end of the grace", true, milliseconds(0), TransientPasteInserter::secondRequestGrace, {} },
        { "shown a second late", true, milliseconds(1000), milliseconds(1050), {} },
        { "never shown", true, std::nullopt, TransientPasteInserter::landingBound,
            { InsertionNotice::landingUnseen } },
        { "a target that tells nothing", false, std::nullopt, TransientPasteInserter::secondRequestGrace, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.selection->contents = richClipboard();
        f.selection->fetchAnswers = { true };
        TransientPasteInserter::Destination destination { 7, PasteChord::controlV, {}, std::nullopt, {}, {} };
        Clock::Instant fetchedAt {};
        int asked = 0;
        if (c.tells) {
            destination.landed = [&]() -> QCoro::Task<bool> {
                ++asked;
                co_return c.showsAfter && f.clock->now() - fetchedAt >= *c.showsAfter;
            };
        }
        fetchedAt = f.clock->now();
        QCoro::Task<bool> inserting = f.inserter->insert(u"landing"_s, destination);
        const ClipboardContents served = SystemPasteboardTransaction::transientTargets(u"landing"_s);
        // Time passes in small steps, as the loop turns.
        milliseconds restoredAfter { -1 };
        for (milliseconds passed { 0 }; passed <= TransientPasteInserter::landingBound + 500ms; passed += 50ms) {
            test::drain();
            if (f.selection->contents != served) {
                restoredAfter = passed;
                break;
            }
            f.clock->advance(50ms);
        }
        EXPECT_TRUE(test::runUntilFinished(std::move(inserting)));
        EXPECT_EQ(restoredAfter, c.restoredAfter);
        EXPECT_EQ(f.selection->contents, richClipboard());
        EXPECT_EQ(f.diagnostics->events, QList<Event> { Event::pasteAccepted });
        EXPECT_EQ(f.diagnostics->notices, c.notices);
        if (!c.tells)
            EXPECT_EQ(asked, 0);
    }
}

// The text under the text targets with both markers; only a fetch of a text target by the
// target's own processes counts as its delivery, and a restored copy counts for nobody.
TEST(TransientPasteInserterTest, ServesTheTextAndOnlyTheTargetsProcessesCountAsDelivery)
{
    const struct {
        const char* name;
        QList<qint32> family;
        QSet<qint32> recipients;
    } cases[] = {
        { "TheProcessAlone", {}, { 7 } },
        { "TheCapturedFamily", { 40, 12, 7 }, { 7, 12, 40 } },
        { "AFamilyWithoutTheProcess", { 40, 12 }, { 7, 12, 40 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.selection->contents = richClipboard();
        QCoro::Task<bool> inserting
            = f.inserter->insert(u"héllo 世界"_s, 7, PasteChord::controlShiftV, c.family);
        const QByteArray utf8 = u"héllo 世界"_s.toUtf8();
        EXPECT_EQ(f.selection->contents,
            (ClipboardContents { { "UTF8_STRING", "UTF8_STRING", 8, utf8 },
                { "text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, utf8 },
                { "text/plain", "text/plain", 8, utf8 },
                { "org.nspasteboard.TransientType", "org.nspasteboard.TransientType", 8, ""_ba },
                { "x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, "secret"_ba } }));
        ASSERT_TRUE(f.selection->delivery);
        EXPECT_EQ(f.selection->delivery->targets,
            (QSet<QByteArray> { "UTF8_STRING", "text/plain;charset=utf-8", "text/plain" }));
        EXPECT_EQ(f.selection->delivery->processes, c.recipients);
        EXPECT_EQ(f.poster->posted, QList<PasteChord> { PasteChord::controlShiftV });
        f.selection->answerFetch(false);
        EXPECT_FALSE(test::runUntilFinished(std::move(inserting)));
        // The user's copy is back as their own: nothing counts as its delivery.
        EXPECT_EQ(f.selection->contents, richClipboard());
        EXPECT_FALSE(f.selection->delivery);
    }
}

TEST(TransientPasteInserterTest, RefusesEmptyTextAndInvalidProcessesBeforeTouchingTheClipboard)
{
    const struct {
        QString text;
        qint32 process;
    } cases[] = {
        { u""_s, 10 }, { u"text"_s, 0 }, { u"text"_s, -3 },
        { u"\x1b\x00\r\u0085\u202e\u2066"_s, 10 }, // nothing but control characters
    };
    for (const auto& c : cases) {
        Fixture f;
        f.selection->contents = richClipboard();
        EXPECT_FALSE(test::runUntilFinished(f.inserter->insert(c.text, c.process)));
        EXPECT_EQ(f.diagnostics->events, QList<Event> { Event::insertionEmptyText });
        EXPECT_EQ(f.selection->readCount, 0);
        EXPECT_TRUE(f.selection->ownings.isEmpty());
        EXPECT_TRUE(f.poster->posted.isEmpty());
    }
}

TEST(TransientPasteInserterTest, SecondInsertionWhileOneIsUnderWayIsRefusedAndWorksAfterwards)
{
    Fixture f;
    f.selection->contents = richClipboard();
    // Held while the clipboard is still being read: already busy.
    f.selection->readGate.close();
    QCoro::Task<bool> first = f.inserter->insert(u"first"_s, 7);
    EXPECT_FALSE(test::runUntilFinished(f.inserter->insert(u"second"_s, 7)));
    f.selection->readGate.open();
    test::runUntil([&] { return !f.poster->posted.isEmpty(); });
    // Waiting for the fetch: still busy.
    EXPECT_FALSE(test::runUntilFinished(f.inserter->insert(u"third"_s, 7)));

    f.selection->answerFetch(true);
    f.clock->advance(TransientPasteInserter::secondRequestGrace);
    EXPECT_TRUE(test::runUntilFinished(std::move(first)));
    f.selection->fetchAnswers = { true };
    QCoro::Task<bool> fourth = f.inserter->insert(u"fourth"_s, 7);
    f.clock->advance(TransientPasteInserter::secondRequestGrace);
    EXPECT_TRUE(test::runUntilFinished(std::move(fourth)));

    EXPECT_EQ(f.diagnostics->events,
        (QList<Event> { Event::insertionTransactionBusy, Event::insertionTransactionBusy,
            Event::pasteAccepted, Event::pasteAccepted }));
    EXPECT_EQ(f.poster->posted.size(), 2);
    EXPECT_EQ(f.selection->contents, richClipboard());
}

TEST(TransientPasteInserterTest, ServedTextIsSanitisedForItsDestination)
{
    const struct {
        PasteChord chord;
        QByteArray served;
    } cases[] = {
        { PasteChord::controlV, "pay gnp.exe\tb\nrm x"_ba },
        // Into a terminal the line break would run "rm x": joined with a space instead.
        { PasteChord::controlShiftV, "pay gnp.exe\tb rm x"_ba },
    };
    for (const auto& c : cases) {
        Fixture f;
        QCoro::Task<bool> inserting
            = f.inserter->insert(u"pay \u202egnp.exe\u202c\tb\nrm x\x1b"_s, 7, c.chord);
        ASSERT_FALSE(f.selection->contents.isEmpty());
        EXPECT_EQ(f.selection->contents.first().bytes, c.served);
        f.selection->answerFetch(false);
        test::runUntilFinished(std::move(inserting));
    }
}

TEST(TransientPasteInserterTest, DestroyedInserterPutsTheSavedClipboardBackAtOnce)
{
    Fixture f;
    f.selection->contents = richClipboard();
    QCoro::Task<bool> inserting = f.inserter->insert(u"gone"_s, 7);
    ASSERT_EQ(f.selection->contents, SystemPasteboardTransaction::transientTargets(u"gone"_s));
    f.inserter.reset();
    EXPECT_EQ(f.selection->contents, richClipboard());
    // The transaction's wait ends without touching the destroyed inserter: no event, and
    // the clipboard stays as put back.
    f.selection->answerFetch(true);
    test::runUntilFinished(std::move(inserting));
    EXPECT_TRUE(f.diagnostics->events.isEmpty());
    EXPECT_EQ(f.selection->contents, richClipboard());
    EXPECT_EQ(f.selection->ownings.size(), 2);
}

// The application quitting while a paste waits for its target: the saved clipboard goes back
// at once, whatever keeps the waiting paste alive past the event loop.
TEST(TransientPasteInserterTest, QuitDuringAPastePutsTheSavedClipboardBack)
{
    // Quitting while the keys wait for the target's look sends no keys at all.
    const struct {
        const char* name;
        std::function<void(Fixture&)> hold;
        bool beforeTheKeys;
    } cases[] = {
        { "waiting for the look", [](Fixture& f) { f.selection->noticeGate.close(); }, true },
        { "waiting for the fetch", {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool beforeTheKeys = c.beforeTheKeys;
        Fixture f;
        f.selection->contents = richClipboard();
        if (c.hold)
            c.hold(f);
        QCoro::Task<bool> inserting = f.inserter->insert(u"quitting"_s, 7);
        ASSERT_EQ(f.selection->contents, SystemPasteboardTransaction::transientTargets(u"quitting"_s));

        ASSERT_TRUE(
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));

        EXPECT_EQ(f.selection->contents, richClipboard());
        EXPECT_FALSE(f.selection->delivery);
        EXPECT_FALSE(f.inserter->activeTransactionIdentifier());
        f.selection->noticeGate.open();
        f.selection->answerFetch(true);
        EXPECT_FALSE(test::runUntilFinished(std::move(inserting)));
        EXPECT_EQ(f.poster->posted.size(), beforeTheKeys ? 0 : 1);
        EXPECT_EQ(f.selection->contents, richClipboard());
        EXPECT_EQ(f.selection->ownings.size(), 2);
    }
}

class ScriptedPasteCommandQuery final : public TextPasteCommandCapabilityQuerying {
public:
    bool isPlainTextPasteCommandEnabled(
        const QList<qint32>& processIdentifiers, std::chrono::milliseconds, PasteChord chord) override
    {
        asked.append(processIdentifiers);
        chords.append(chord);
        return answer;
    }
    QList<PasteChord> chords;
    QList<QList<qint32>> asked;
    bool answer = true;
};

TEST(TextPasteCapabilityProbeTest, AnswersFromTheMenusAloneWithoutTakingTheClipboard)
{
    const struct {
        QList<qint32> processes;
        bool answer;
        bool expected;
    } cases[] = { { { 7, 9 }, true, true }, { { 7 }, false, false }, { {}, true, false } };
    for (const auto& c : cases) {
        auto query = std::make_shared<ScriptedPasteCommandQuery>();
        query->answer = c.answer;
        TextPasteCapabilityProbe probe(query);
        EXPECT_EQ(probe.canPastePlainText(c.processes, std::chrono::milliseconds(120)), c.expected);
        EXPECT_EQ(query->asked,
            c.processes.isEmpty() ? QList<QList<qint32>> {} : QList<QList<qint32>> { c.processes });
        // A terminal's paste is asked for as such.
        if (!c.processes.isEmpty()) {
            probe.canPastePlainText(c.processes, std::chrono::milliseconds(120), PasteChord::controlShiftV);
            EXPECT_EQ(query->chords, (QList<PasteChord> { PasteChord::controlV, PasteChord::controlShiftV }));
        }
    }
}

// Each transaction times the steps it passed, in their order, and none it did not reach.
TEST(TransientPasteInserterTest, TimesTheStepsItPassedInOrder)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        bool set, posted, fetched, restored;
    };
    const Case cases[] = {
        { "Pasted", {}, true, true, true, true },
        { "NothingFetched", [](Fixture& f) { f.selection->fetchAnswers = { false }; }, true, true, false,
            true },
        { "KeystrokeFailed", [](Fixture& f) { f.poster->outcome = PasteKeysOutcome::failed; }, true, false, false,
            true },
        { "ClipboardUnreadable", [](Fixture& f) { f.selection->readFails = true; }, false, false, false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.selection->contents = richClipboard();
        f.selection->fetchAnswers = { true };
        if (c.arrange)
            c.arrange(f);
        QCoro::Task<bool> inserting = f.inserter->insert(u"text"_s, 4242);
        f.clock->advance(TransientPasteInserter::secondRequestGrace);
        test::runUntilFinished(std::move(inserting));
        const PasteStepTimes& steps = f.inserter->lastSteps();
        EXPECT_EQ(steps.clipboardSet.has_value(), c.set);
        EXPECT_EQ(steps.keystrokePosted.has_value(), c.posted);
        EXPECT_EQ(steps.textFetched.has_value(), c.fetched);
        EXPECT_EQ(steps.clipboardRestored.has_value(), c.restored);
        EXPECT_FALSE(steps.targetChecked.has_value()); // the caller's step
        // Every step reached comes no earlier than the one before it.
        std::optional<PasteStepTimes::Instant> previous;
        for (const auto& step :
            { steps.clipboardSet, steps.keystrokePosted, steps.textFetched, steps.clipboardRestored }) {
            if (!step)
                continue;
            if (previous)
                EXPECT_LE(*previous, *step);
            previous = step;
        }
    }
}

} // namespace
} // namespace vantro
