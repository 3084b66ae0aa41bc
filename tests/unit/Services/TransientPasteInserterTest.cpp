#include "Services/TransientPasteInserter.h"

#include "Platform/Clipboard/FakePasteboard.h"
#include "Platform/Keyboard/FakePasteCommandPoster.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TextPasteCapabilityProbe.h"
#include "Services/TextPasteCommandCapabilityQuerying.h"
#include "support/FakeInsertionDiagnosticRecorder.h"
#include "support/FakePasteRestoreScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;

const QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000");

QList<PasteboardItem> richClipboard()
{
    return {
        PasteboardItem { { { u"text/plain"_s, "plain \x00\xff"_ba }, { u"text/html"_s, "<b>bold</b>"_ba },
            { u"image/png"_s, pngBytes } } },
        PasteboardItem { { { u"text/uri-list"_s, "file:///tmp/a\r\n"_ba }, { u"COMPOUND_TEXT"_s, ""_ba } } },
    };
}

PasteboardItem transientItem(const QByteArray& text)
{
    return { { { u"text/plain"_s, text }, { u"org.nspasteboard.TransientType"_s, ""_ba },
        { u"x-kde-passwordManagerHint"_s, "secret"_ba } } };
}

struct Fixture {
    Fixture()
        : pasteboard(std::make_shared<FakePasteboard>())
        , poster(std::make_shared<FakePasteCommandPoster>())
        , scheduler(std::make_shared<FakePasteRestoreScheduler>())
        , diagnostics(std::make_shared<FakeInsertionDiagnosticRecorder>())
        , transaction(std::make_shared<SystemPasteboardTransaction>(pasteboard))
        , inserter(std::make_shared<TransientPasteInserter>(transaction, poster, scheduler, diagnostics))
    {
    }

    void hold(const QList<PasteboardItem>& items) { pasteboard->copyFromElsewhere(items); }

    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<FakePasteCommandPoster> poster;
    std::shared_ptr<FakePasteRestoreScheduler> scheduler;
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics;
    std::shared_ptr<SystemPasteboardTransaction> transaction;
    std::shared_ptr<TransientPasteInserter> inserter;
};

struct TransactionCase {
    std::string name;
    QList<PasteboardItem> before;
    // Runs after the fixture holds `before`, before the insertion.
    std::function<void(Fixture&)> arrange;
    // Runs after the insertion, before the scheduled restore.
    std::function<void(Fixture&)> meanwhile;
    bool result;
    QList<Event> events;
    int posts;
    QList<PasteboardItem> after; // after every scheduled restore has run
    friend void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }
};

const QList<PasteboardItem> userCopy { PasteboardItem { { { u"text/plain"_s, "copied later"_ba } } } };

class TransientPasteTransactionTest : public testing::TestWithParam<TransactionCase> { };

TEST_P(TransientPasteTransactionTest, LeavesTheClipboardAsItWasOrAsSomeoneElseLeftIt)
{
    const TransactionCase& c = GetParam();
    Fixture f;
    f.hold(c.before);
    if (c.arrange)
        c.arrange(f);

    EXPECT_EQ(f.inserter->insert(u"héllo 世界"_s, 4242), c.result);
    if (c.meanwhile)
        c.meanwhile(f);
    f.scheduler->runAll();

    EXPECT_EQ(f.diagnostics->events, c.events);
    EXPECT_EQ(f.poster->posted.size(), c.posts);
    EXPECT_EQ(f.pasteboard->contents(), c.after);
    EXPECT_FALSE(f.inserter->activeTransactionIdentifier());
}

INSTANTIATE_TEST_SUITE_P(Cases, TransientPasteTransactionTest,
    testing::Values(
        TransactionCase { "EmptyClipboardIsEmptyAgain", {}, {}, {}, true, { Event::pasteAccepted }, 1, {} },
        TransactionCase { "EveryItemAndTypeComesBackByteExact", richClipboard(), {}, {}, true,
            { Event::pasteAccepted }, 1, richClipboard() },
        TransactionCase { "UnreadableTypeFailsTheSnapshotAndTouchesNothing", richClipboard(),
            [](Fixture& f) {
                f.pasteboard->items[1].values.append({ u"application/x-broken"_s, std::nullopt });
            },
            {}, false, { Event::pasteboardSnapshotFailed }, 0, richClipboard() },
        TransactionCase { "FailedWritePutsTheSavedContentBack", richClipboard(),
            [](Fixture& f) { f.pasteboard->failingWrites = 1; }, {}, false, { Event::pasteboardWriteFailed },
            0, richClipboard() },
        TransactionCase { "WriterRacingUsKeepsItsContent", richClipboard(),
            [](Fixture& f) {
                f.pasteboard->duringWrite = [&f] { f.pasteboard->copyFromElsewhere(userCopy); };
            },
            {}, false, { Event::pasteboardWriteFailed }, 0,
            // Their copy and then our item: we lost the race and leave it alone.
            QList<PasteboardItem> { userCopy.first(), transientItem("héllo 世界"_ba) } },
        TransactionCase { "FailedKeystrokeRestoresAtOnce", richClipboard(),
            [](Fixture& f) { f.poster->succeeds = false; }, {}, false, { Event::pasteEventFailed }, 1,
            richClipboard() },
        TransactionCase { "UserCopyInsideTheWindowIsKept", richClipboard(), {},
            [](Fixture& f) { f.pasteboard->copyFromElsewhere(userCopy); }, true, { Event::pasteAccepted }, 1,
            userCopy },
        TransactionCase { "FlushedRestoreIsNotRepeatedOverALaterCopy", richClipboard(), {},
            [](Fixture& f) {
                f.inserter->flushPendingRestore();
                EXPECT_EQ(f.pasteboard->contents(), richClipboard());
                f.pasteboard->copyFromElsewhere(userCopy);
            },
            true, { Event::pasteAccepted }, 1, userCopy }),
    [](const testing::TestParamInfo<TransactionCase>& info) { return info.param.name; });

TEST(TransientPasteInserterTest, PutsTheTextWithBothHistoryMarkersThereUntilTheRestore)
{
    Fixture f;
    f.hold(richClipboard());
    ASSERT_TRUE(f.inserter->insert(u"héllo 世界"_s, 7, PasteChord::controlShiftV));

    EXPECT_EQ(f.pasteboard->contents(), QList<PasteboardItem> { transientItem("héllo 世界"_ba) });
    const std::optional<QByteArray> marker = f.pasteboard->data(0, u"org.nspasteboard.TransientType"_s);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->isEmpty());
    EXPECT_EQ(f.poster->posted, QList<PasteChord> { PasteChord::controlShiftV });
    EXPECT_EQ(f.scheduler->delays, QList<double> { 0.8 });
    EXPECT_TRUE(f.inserter->activeTransactionIdentifier());
}

TEST(TransientPasteInserterTest, RefusesEmptyTextAndInvalidProcessesBeforeTouchingTheClipboard)
{
    const struct {
        QString text;
        qint32 process;
    } cases[] = {
        { u""_s, 10 }, { u"text"_s, 0 }, { u"text"_s, -3 },
        { u"\x1b\x00\r\u0085"_s, 10 }, // nothing but control characters
    };
    for (const auto& c : cases) {
        Fixture f;
        f.hold(richClipboard());
        EXPECT_FALSE(f.inserter->insert(c.text, c.process));
        EXPECT_EQ(f.diagnostics->events, QList<Event> { Event::insertionEmptyText });
        EXPECT_EQ(f.pasteboard->clearCount, 0);
        EXPECT_TRUE(f.poster->posted.isEmpty());
    }
}

TEST(TransientPasteInserterTest, SecondInsertionInsideTheWindowIsRefusedAndWorksAfterTheRestore)
{
    Fixture f;
    f.hold(richClipboard());
    ASSERT_TRUE(f.inserter->insert(u"first"_s, 7));
    EXPECT_FALSE(f.inserter->insert(u"second"_s, 7));
    EXPECT_EQ(f.pasteboard->contents(), QList<PasteboardItem> { transientItem("first"_ba) });

    f.scheduler->runAll();
    EXPECT_EQ(f.pasteboard->contents(), richClipboard());
    EXPECT_TRUE(f.inserter->insert(u"third"_s, 7));
    f.scheduler->runAll();

    EXPECT_EQ(f.diagnostics->events,
        (QList<Event> { Event::pasteAccepted, Event::insertionTransactionBusy, Event::pasteAccepted }));
    EXPECT_EQ(f.poster->posted.size(), 2);
    EXPECT_EQ(f.pasteboard->contents(), richClipboard());
}

TEST(TransientPasteInserterTest, RemovesControlCharactersExceptLineFeedAndTab)
{
    Fixture f;
    QString text = u"a\x1b[31mred\x1b[0m\tb\nc\r\u0085\u009b\x7f"_s;
    text.append(QChar(u'\0'));
    text.append(u"d 世界"_s);
    ASSERT_TRUE(f.inserter->insert(text, 7));
    EXPECT_EQ(f.pasteboard->data(0, u"text/plain"_s), std::optional("a[31mred[0m\tb\ncd 世界"_ba));
}

TEST(TransientPasteInserterTest, RestoreScheduledByADestroyedInserterDoesNothing)
{
    Fixture f;
    f.hold(richClipboard());
    ASSERT_TRUE(f.inserter->insert(u"gone"_s, 7));
    f.inserter.reset();
    f.scheduler->runAll();
    EXPECT_EQ(f.pasteboard->contents(), QList<PasteboardItem> { transientItem("gone"_ba) });
}

class ScriptedPasteCommandQuery final : public TextPasteCommandCapabilityQuerying {
public:
    bool isPlainTextPasteCommandEnabled(const QList<qint32>& processIdentifiers) override
    {
        asked.append(processIdentifiers);
        if (onAsk)
            onAsk();
        return answer;
    }
    QList<QList<qint32>> asked;
    bool answer = true;
    std::function<void()> onAsk;
};

// The probe's own transaction on the same clipboard, as capture builds it.
struct ProbeFixture : Fixture {
    std::shared_ptr<ScriptedPasteCommandQuery> query = std::make_shared<ScriptedPasteCommandQuery>();
    TextPasteCapabilityProbe probe { std::make_shared<SystemPasteboardTransaction>(pasteboard), query,
        inserter };
};

TEST(TextPasteCapabilityProbeTest, ProbeInsideTheRestoreWindowStillGivesTheUserTheirClipboardBack)
{
    ProbeFixture f;
    f.hold(richClipboard());
    ASSERT_TRUE(f.inserter->insert(u"dictated"_s, 7));

    EXPECT_TRUE(f.probe.canPastePlainText({ 7 }));
    f.scheduler->runAll();

    EXPECT_EQ(f.pasteboard->contents(), richClipboard());
    EXPECT_FALSE(f.inserter->activeTransactionIdentifier());
    EXPECT_TRUE(f.inserter->insert(u"next"_s, 7));
}

TEST(TextPasteCapabilityProbeTest, AnswersFromTheQueryAndLeavesTheClipboardAsItFoundIt)
{
    const struct {
        QList<qint32> processes;
        bool answer;
        std::function<void(ProbeFixture&)> arrange;
        bool expected;
        bool queried;
        QList<PasteboardItem> after;
    } cases[] = {
        { { 7, 9 }, true, {}, true, true, richClipboard() },
        { { 7 }, false, {}, false, true, richClipboard() },
        { {}, true, {}, false, false, richClipboard() },
        { { 7 }, true,
            [](ProbeFixture& f) {
                f.pasteboard->items[0].values.append({ u"x-broken"_s, std::nullopt });
            },
            false, false, richClipboard() },
        { { 7 }, true, [](ProbeFixture& f) { f.pasteboard->failingWrites = 1; }, false, false,
            richClipboard() },
        // Someone copies while the query runs: their content stays and the answer is no.
        { { 7 }, true,
            [](ProbeFixture& f) { f.query->onAsk = [&f] { f.pasteboard->copyFromElsewhere(userCopy); }; },
            false, true, userCopy },
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        const auto& c = cases[index];
        ProbeFixture f;
        f.hold(richClipboard());
        f.query->answer = c.answer;
        if (c.arrange)
            c.arrange(f);
        EXPECT_EQ(f.probe.canPastePlainText(c.processes), c.expected);
        EXPECT_EQ(f.query->asked.isEmpty(), !c.queried);
        EXPECT_EQ(f.pasteboard->contents(), c.after);
    }
}

} // namespace
} // namespace vantro
