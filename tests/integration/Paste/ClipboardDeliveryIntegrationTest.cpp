// Who the paste's text is for, against clients that read the clipboard on their own: a
// history tool that reads every new clipboard must not pass for the target (the text would
// be taken back before a slow target asks for it), a client that stalls in the middle of an
// incremental transfer gets nothing more once the paste is over, and one MULTIPLE request of
// 30,000 pairs costs the main thread no noticeable stall.
#include "ClipboardTestPrograms.h"
#include "XServerClients.h"
#include "support/StallMeter.h"

#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;
using test::ChildProgram;
using test::StallMeter;

// The user's copy: text under two names (one not UTF-8), an image and 32-bit data.
const ClipboardContents userCopy {
    { "UTF8_STRING", "UTF8_STRING", 8, "the user's password ✓"_ba },
    { "text/plain", "text/plain", 8, "plain \x00\xff tail"_ba },
    { "image/png", "image/png", 8, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") },
    { "application/x-owner-ids", "CARDINAL", 32, QByteArray::fromHex("0100000002000000") },
};

struct Paste {
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::unique_ptr<TransientPasteInserter> inserter = std::make_unique<TransientPasteInserter>(
        std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
        std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);
};

class ClipboardDeliveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const QString& program :
            { test::pasteTargetWindow(), test::clipboardOwner(), test::clipboardRequestor() })
            ASSERT_FALSE(program.isEmpty());
    }
};

struct HistoryCase {
    std::string name;
    QStringList readerArguments;
    int pasteDelay; // how long after the keystroke the target asks for the text, in ms
    friend void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }
};

class ClipboardHistoryReaderTest : public testing::TestWithParam<HistoryCase> { };

TEST_P(ClipboardHistoryReaderTest, ALateTargetStillGetsTheDictationAndTheUserCopyComesBack)
{
    const HistoryCase& c = GetParam();
    ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    ChildProgram history(test::clipboardRequestor(), c.readerArguments);
    ASSERT_TRUE(history.waitForLine(u"READ "_s + QString::fromLatin1(userCopy[0].bytes.toHex())));
    ChildProgram target(
        test::pasteTargetWindow(), { u"--entry"_s, u"--late-paste"_s, QString::number(c.pasteDelay) });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));

    const QString dictated = u"dictated, not the password"_s;
    Paste paste;
    EXPECT_TRUE(test::runUntilFinished(paste.inserter->insert(dictated, target.pid()), 15s));
    EXPECT_EQ(paste.diagnostics->events, QList<Event> { Event::pasteAccepted });
    EXPECT_TRUE(target.waitForLine(test::textLine(dictated)));
    EXPECT_EQ(target.lines.filter(u"TEXT"_s).size(), 1) << target.lines.join(u' ').toStdString();
    // The reader did read the text while it was offered: it was served, it just did not count.
    EXPECT_TRUE(history.lines.contains(u"READ "_s + QString::fromLatin1(dictated.toUtf8().toHex())))
        << history.lines.join(u' ').toStdString();
    EXPECT_TRUE(owner.waitForLine(u"LOST"_s));
    EXPECT_EQ(test::clipboardNow(), std::optional(userCopy));
}

INSTANTIATE_TEST_SUITE_P(Readers, ClipboardHistoryReaderTest,
    testing::Values(HistoryCase { "ReaderOnEveryOwnerChangeTarget600ms", { u"--history"_s }, 600 },
        HistoryCase { "ReaderOnEveryOwnerChangeTarget1500ms", { u"--history"_s }, 1500 },
        HistoryCase { "PollingReaderTarget600ms", { u"--history"_s, u"--poll"_s, u"100"_s }, 600 },
        HistoryCase { "PollingReaderTarget1500ms", { u"--history"_s, u"--poll"_s, u"100"_s }, 1500 }),
    [](const testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

// The paste keys wait for the target's own look at the new owner. A client that reads every
// new clipboard stands in for a toolkit that asks for the targets as soon as it learns of an
// owner: its look ends the wait at once when it is the paste's target, and not at all when
// it is anyone else (the wait then lasts its bound). A copy made meanwhile ends the wait
// with the ownership, and says so.
TEST_F(ClipboardDeliveryTest, OnlyTheTargetsLookAtTheNewOwnerEndsTheWaitForIt)
{
    enum class Looker { target, bystander, nobodyButACopy };
    const struct {
        const char* name;
        Looker looker;
        std::chrono::milliseconds bound;
        bool stillOwned;
    } cases[] = {
        { "TheTargetLooks", Looker::target, 5s, true },
        { "OnlyABystanderLooks", Looker::bystander, 600ms, true },
        { "SomeoneCopiesMeanwhile", Looker::nobodyButACopy, 5s, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
        ASSERT_TRUE(owner.waitForLine(u"READY"_s));
        std::unique_ptr<ChildProgram> history;
        if (c.looker != Looker::nobodyButACopy) {
            history
                = std::make_unique<ChildProgram>(test::clipboardRequestor(), QStringList { u"--history"_s });
            ASSERT_TRUE(history->waitForLine(u"READ "_s + QString::fromLatin1(userCopy[0].bytes.toHex())));
        }
        const qint32 recipient = c.looker == Looker::target ? static_cast<qint32>(history->pid())
                                                            : static_cast<qint32>(::getppid());
        X11ClipboardSelection selection;
        const std::optional<qint64> owned
            = selection.own(SystemPasteboardTransaction::transientTargets(u"looked at"_s),
                ClipboardDelivery { { "UTF8_STRING" }, { recipient } });
        ASSERT_TRUE(owned);
        ASSERT_TRUE(test::clipboardOwnedByUs());
        std::unique_ptr<ChildProgram> copier;
        if (c.looker == Looker::nobodyButACopy)
            copier = std::make_unique<ChildProgram>(test::clipboardOwner(), test::ownerArguments(userCopy));

        QElapsedTimer waited;
        waited.start();
        const bool stillOwned = test::runUntilFinished(selection.noticed(*owned, c.bound), 10s);
        const auto elapsed = std::chrono::milliseconds(waited.elapsed());
        EXPECT_EQ(stillOwned, c.stillOwned);
        if (c.looker == Looker::bystander)
            EXPECT_GE(elapsed, c.bound);
        else
            EXPECT_LT(elapsed, c.bound);
        if (history)
            EXPECT_TRUE(test::runUntil(
                [&] {
                    return history->lines.contains(u"READ "_s + QString::fromLatin1("looked at"_ba.toHex()));
                },
                5s));
    }
}

// The time that stamps a paste's taking of the clipboard is asked for as the paste reads the
// clipboard. Someone who copies in between has the later time: the taking does nothing, and
// it is made once more with a time asked after the server has said so, never with a time
// already on its way. Here a second read asked one before the copy; its answer comes after
// the copy and is older than it, and the server would refuse a taking stamped with it.
TEST_F(ClipboardDeliveryTest, ACopyBetweenTheReadAndTheTakingDoesNotLoseTheTaking)
{
    for (const bool timeOnItsWay : { false, true }) {
        SCOPED_TRACE(timeOnItsWay ? "a time asked before the copy on its way" : "no other time asked");
        ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
        ASSERT_TRUE(owner.waitForLine(u"READY"_s));
        X11ClipboardSelection selection;
        EXPECT_EQ(test::runUntilFinished(selection.read(), 10s), std::optional(userCopy));

        std::optional<QCoro::Task<std::optional<ClipboardContents>>> second;
        if (timeOnItsWay)
            second.emplace(selection.read());
        // The copy comes a few milliseconds later, on the server's clock too; no event loop
        // runs from here until the taking has been sent.
        std::this_thread::sleep_for(20ms);
        test::InstantCopier copier;
        ASSERT_NE(copier.take(), XCB_CURRENT_TIME);
        const std::optional<qint64> owned = selection.own(plainTextTargets(u"ours"_s));
        ASSERT_TRUE(owned);

        EXPECT_TRUE(test::runUntil(
            [&] { return test::clipboardNow() == std::optional(plainTextTargets(u"ours"_s)); }, 5s));
        EXPECT_TRUE(selection.owns(*owned));
        EXPECT_TRUE(copier.lost());
        if (second)
            test::runUntilFinished(std::move(*second), 10s);
    }
}

// 300 KB go out in two chunks. A reader that took the first and resumes 4 s later, after
// the paste ended, gets nothing more: the transfer ended with the ownership it began in.
TEST_F(ClipboardDeliveryTest, AnIncrementalReaderThatPausesPastThePasteGetsNothingMore)
{
    ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    ChildProgram reader(
        test::clipboardRequestor(), { u"--incr"_s, u"UTF8_STRING"_s, u"--pause"_s, u"4000"_s });
    ASSERT_TRUE(reader.waitForLine(u"READY"_s));
    ChildProgram target(test::pasteTargetWindow(), { u"--entry"_s });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));

    QString dictated;
    while (dictated.size() < 300 * 1024)
        dictated += u"a long dictation "_s;
    Paste paste;
    EXPECT_TRUE(test::runUntilFinished(paste.inserter->insert(dictated, target.pid()), 15s));
    EXPECT_TRUE(target.waitForLine(test::textLine(dictated)));
    EXPECT_TRUE(
        reader.lines.filter(u"FIRST"_s).size() == 1 && reader.lines.filter(u"FIRST"_s).first() != u"FIRST 0")
        << reader.lines.join(u' ').toStdString();
    EXPECT_EQ(test::clipboardNow(), std::optional(userCopy));

    ASSERT_TRUE(reader.waitForExit(10s));
    EXPECT_EQ(reader.lines.last(), u"NOTHING"_s) << reader.lines.join(u' ').toStdString();
    EXPECT_TRUE(reader.lines.filter(u"MORE"_s).isEmpty());
}

TEST_F(ClipboardDeliveryTest, MultipleWithThirtyThousandPairsNeverStallsTheMainThread)
{
    X11ClipboardSelection selection;
    // The paste's text, meant for some other process: the request is served, and counts for nothing.
    const ClipboardContents text = plainTextTargets(u"served to many"_s);
    const std::optional<qint64> owned
        = selection.own(text, ClipboardDelivery { { "UTF8_STRING" }, { static_cast<qint32>(::getppid()) } });
    ASSERT_TRUE(owned);
    ASSERT_TRUE(test::clipboardOwnedByUs());

    // The requestor makes its 60,000 atoms before it asks; the meter runs from its start, and
    // only the event loop waits (a blocking wait for its output would count as a stall).
    ChildProgram requestor(test::clipboardRequestor(), { u"--multiple"_s, u"30000"_s });
    StallMeter meter;
    const bool answered = test::runUntil(
        [&] {
            return !requestor.lines.filter(u"ANSWERED"_s).isEmpty() || requestor.lines.contains(u"REFUSED"_s);
        },
        40s);
    const qint64 longest = meter.longest();
    testing::Test::RecordProperty("longestMainThreadStallMs", static_cast<int>(longest));
    std::printf(
        "MULTIPLE of 30000 pairs: longest main-thread stall %lld ms\n", static_cast<long long>(longest));

    ASSERT_TRUE(answered);
    // Of the first 1,024 pairs, every fourth asks for the text; everything else is refused.
    EXPECT_EQ(requestor.lines.filter(u"ANSWERED"_s), QStringList { u"ANSWERED 256 29744"_s });
    EXPECT_LT(longest, 100);
    EXPECT_TRUE(test::runUntil([&] { return selection.owns(*owned); }, 1s));
    EXPECT_FALSE(test::runUntilFinished(selection.fetched(*owned, 0ms)));
}

// A MULTIPLE whose list holds no pair at all (any client can send one) is answered with an
// empty list, and the owner goes on serving.
TEST_F(ClipboardDeliveryTest, AnEmptyMultipleListIsAnsweredEmpty)
{
    X11ClipboardSelection selection;
    const std::optional<qint64> owned = selection.own(plainTextTargets(u"still served"_s));
    ASSERT_TRUE(owned);
    ASSERT_TRUE(test::clipboardOwnedByUs());

    ChildProgram requestor(test::clipboardRequestor(), { u"--multiple"_s, u"0"_s });
    ASSERT_TRUE(test::runUntil([&] { return requestor.lines.size() > 1; }, 10s))
        << requestor.lines.join(u' ').toStdString();
    EXPECT_EQ(requestor.lines.last(), u"ANSWERED 0 0"_s);
    EXPECT_TRUE(selection.owns(*owned));
    EXPECT_EQ(test::clipboardNow(), std::optional(plainTextTargets(u"still served"_s)));
}

} // namespace
} // namespace vantro
