/*
 * Runs the event store against real files in a temporary tree and checks both what it returns and
 * what it leaves on disk. Tests seed the ring file with raw bytes, call append or recent to
 * completion, then decode the file independently of the store. Time comes from the fixture's
 * clock, set to noon on 10 March 2026, so the seven-day cutoff falls at noon on 3 March. Besides
 * pruning and limits, the tests separate damaged content, which gets replaced, from links and
 * other special files, which are refused with an error.
 */
#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Support/SecureFileError.h"

#include "DiagnosticStoreFixture.h"
#include "DiagnosticTestValues.h"
#include "support/EventLoop.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using test::utc;

// The member m_store is constructed before the constructor body runs, so the time is set only
// after the store has been given m_clock. The store must therefore ask the clock when it works
// rather than keep a time from its construction.
class DiagnosticEventStoreTest : public test::DiagnosticStoreFixture {
protected:
    DiagnosticEventStoreTest() { setNow(utc(2026, 3, 10, 12)); }

    DiagnosticEvent eventAt(const QDateTime& at, DiagnosticCode code = DiagnosticCode::pasteEventFailed)
    {
        return test::sampleEvent(DiagnosticTimestamp::fromDate(at), code);
    }

    // Decodes the file directly instead of calling recent, which filters by time and count and
    // would hide events that are still stored. The bound 1 << 20 is 1048576 bytes, the size above
    // which the damaged-ring test expects the store to give up on a file.
    QList<DiagnosticEvent> stored() const
    {
        return DiagnosticJSONCodec::decodeEvents(readRaw(DiagnosticEventStore::fileName()), 1 << 20);
    }

    DiagnosticEventStore m_store { directory(), DiagnosticEventStore::defaultCapacity, m_clock };
};

TEST_F(DiagnosticEventStoreTest, FirstAppendCreatesThePrivateDirectoryAndOneEventFile)
{
    // Makes the parent beforehand with a mode of its own, so the test can tell whether append
    // tightens only the last directory. The explicit chmod is needed because mkpath is subject to
    // the umask.
    QDir().mkpath(m_root + QStringLiteral("/Vantro"));
    ::chmod(QFile::encodeName(m_root + QStringLiteral("/Vantro")).constData(), 0755);
    const DiagnosticEvent event = eventAt(utc(2026, 3, 10, 11));

    EXPECT_EQ(runUntilFinished(m_store.append(event)), DiagnosticEventAppendOutcome::appended);

    EXPECT_EQ(modeOf(directory()), 0700u);
    EXPECT_EQ(modeOf(m_root + QStringLiteral("/Vantro")), 0755u); // directories on the way keep theirs
    EXPECT_EQ(modeOf(file(DiagnosticEventStore::fileName())), 0600u);
    EXPECT_EQ(stored(), QList<DiagnosticEvent> { event });
}

TEST_F(DiagnosticEventStoreTest, KeepsAtMost200EventsDroppingTheOldestFirst)
{
    // Fills the ring to capacity with events one second apart, from 10:00:00 to 10:03:19.
    // Appending one more makes 201, so full[0] has to go and full[1] becomes the front.
    QList<DiagnosticEvent> full;
    for (int i = 0; i < 200; ++i)
        full.append(eventAt(utc(2026, 3, 10, 10).addSecs(i)));
    writeRaw(DiagnosticEventStore::fileName(), DiagnosticJSONCodec::encode(full));
    const DiagnosticEvent newest = eventAt(utc(2026, 3, 10, 11), DiagnosticCode::internalError);

    runUntilFinished(m_store.append(newest));

    const QList<DiagnosticEvent> after = stored();
    ASSERT_EQ(after.size(), 200);
    EXPECT_EQ(after.front(), full[1]);
    EXPECT_EQ(after.back(), newest);
}

TEST_F(DiagnosticEventStoreTest, AppendDropsEventsOlderThanSevenDaysButKeepsFutureOnes)
{
    // With now at noon on 10 March, the event of 2 March is past the cutoff, while the one of 3
    // March at noon is exactly seven days old and stays. The age limit is thus inclusive.
    const DiagnosticEvent eightDaysOld = eventAt(utc(2026, 3, 2, 12));
    const DiagnosticEvent exactlySeven = eventAt(utc(2026, 3, 3, 12));
    const DiagnosticEvent tomorrow = eventAt(utc(2026, 3, 11, 12));
    writeRaw(DiagnosticEventStore::fileName(),
        DiagnosticJSONCodec::encode({ eightDaysOld, exactlySeven, tomorrow }));
    const DiagnosticEvent now = eventAt(utc(2026, 3, 10, 12));

    runUntilFinished(m_store.append(now));

    // The order is that of the file, with the new event last even though tomorrow's has a later
    // time. In the query below, the event at exactly the given time is returned, so that bound is
    // inclusive as well.
    EXPECT_EQ(stored(), (QList<DiagnosticEvent> { exactlySeven, tomorrow, now }));
    // Tomorrow's event is not among the events before a consent given today.
    EXPECT_EQ(runUntilFinished(m_store.recent(utc(2026, 3, 10, 12), 20)),
        (QList<DiagnosticEvent> { exactlySeven, now }));
}

TEST_F(DiagnosticEventStoreTest, RecentClampsItsLimitAndNeverWrites)
{
    QList<DiagnosticEvent> events;
    for (int i = 0; i < 30; ++i)
        events.append(eventAt(utc(2026, 3, 10, 10).addSecs(i)));
    // An eight-day-old event stays stored (only appends prune) but is not selected.
    events.prepend(eventAt(utc(2026, 3, 2, 11)));
    const QByteArray bytes = DiagnosticJSONCodec::encode(events);
    writeRaw(DiagnosticEventStore::fileName(), bytes);

    // Pairs of requested limit and expected count: zero and negative limits give nothing, and 50
    // is cut to 20.
    const std::pair<qsizetype, qsizetype> limits[]
        = { { 0, 0 }, { -1, 0 }, { 3, 3 }, { 20, 20 }, { 50, 20 } };
    for (const auto& [limit, count] : limits) {
        SCOPED_TRACE(limit);
        const QList<DiagnosticEvent> recent = runUntilFinished(m_store.recent(utc(2026, 3, 10, 12), limit));
        ASSERT_EQ(recent.size(), count);
        // The newest event must come last, which shows that a limit such as 3 takes the end of the
        // ring and not its start.
        if (count > 0)
            EXPECT_EQ(recent.back(), events.back());
    }
    // Comparing whole files catches a rewrite that drops the old event as well as one that merely
    // re-encodes the ring.
    EXPECT_EQ(readRaw(DiagnosticEventStore::fileName()), bytes);
}

// An undecodable or oversized ring would fail every append and every report for good; it is
// replaced on the next append, once, and reads as empty until then.
TEST_F(DiagnosticEventStoreTest, DamagedRingReadsEmptyAndIsReplacedOnTheNextAppend)
{
    // Each row fails at a different stage: no content, broken syntax, valid JSON with a value the
    // decoder does not know, and one byte more than 1048576. A file of zero bytes counts as
    // damage, unlike a missing file, for which the first append reports appended.
    const std::pair<const char*, QByteArray> damaged[] = {
        { "empty file", QByteArray() },
        { "not JSON", QByteArray("[{\"category\":") },
        { "unknown stage",
            QByteArray(R"([{"category":"insertion","code":"PASTE_EVENT_FAILED",)"
                       R"("occurredAt":"2026-03-10T10:00:00.000Z","stage":"nope"}])") },
        { "over 1 MiB", QByteArray(1048577, ' ') },
    };
    for (const auto& [name, content] : damaged) {
        SCOPED_TRACE(name);
        writeRaw(DiagnosticEventStore::fileName(), content);
        // Reading comes first on purpose: the append that follows still reports
        // replacedDamagedRing, so recent has not repaired the file. The second append then reports
        // appended, because the ring is whole again.
        EXPECT_EQ(runUntilFinished(m_store.recent(utc(2026, 3, 10, 12), 20)), QList<DiagnosticEvent> {});
        const DiagnosticEvent event = eventAt(utc(2026, 3, 10, 11));
        EXPECT_EQ(runUntilFinished(m_store.append(event)), DiagnosticEventAppendOutcome::replacedDamagedRing);
        EXPECT_EQ(stored(), QList<DiagnosticEvent> { event });
        EXPECT_EQ(runUntilFinished(m_store.append(event)), DiagnosticEventAppendOutcome::appended);
    }
}

TEST_F(DiagnosticEventStoreTest, LinksAndOtherEntriesAreRefusedAndLeftInPlace)
{
    QDir().mkpath(directory());
    const QString target = m_root + QStringLiteral("/elsewhere.json");
    // Climbs two levels out of the store's directory to write the link's target. Its content is a
    // valid empty ring, so the refusal comes from the link and not from damaged data.
    writeRaw(QStringLiteral("../../elsewhere.json"), "[]");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                  QFile::encodeName(file(DiagnosticEventStore::fileName())).constData()),
        0);
    EXPECT_THROW(runUntilFinished(m_store.append(eventAt(utc(2026, 3, 10, 11)))), SecureFileError);
    EXPECT_THROW(runUntilFinished(m_store.recent(utc(2026, 3, 10, 12), 20)), SecureFileError);
    // The link must still be there: the replacement used for damaged rings does not apply to it.
    EXPECT_TRUE(QFileInfo(file(DiagnosticEventStore::fileName())).isSymLink());

    // A linked directory on the way refuses every operation.
    const QString linkedState = m_root + QStringLiteral("/linked");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(m_root).constData(), QFile::encodeName(linkedState).constData()), 0);
    DiagnosticEventStore throughLink(linkedState + QStringLiteral("/Vantro/Diagnostics"), 200, m_clock);
    try {
        runUntilFinished(throughLink.append(eventAt(utc(2026, 3, 10, 11))));
        FAIL() << "appended through a linked directory";
    } catch (const SecureFileError& error) {
        EXPECT_EQ(error.code(), SecureFileError::Code::unsafePath);
    }
}

// Opening a FIFO must never wait for a writer: every store operation refuses it at once.
TEST_F(DiagnosticEventStoreTest, FifoInPlaceOfTheRingIsRefusedWithoutBlocking)
{
    // No process opens the other end of this FIFO, so an ordinary blocking open for reading would
    // hang the test instead of failing it.
    QDir().mkpath(directory());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(DiagnosticEventStore::fileName())).constData(), 0600), 0);
    try {
        runUntilFinished(m_store.recent(utc(2026, 3, 10, 12), 20));
        FAIL() << "read a FIFO";
    } catch (const SecureFileError& error) {
        EXPECT_EQ(error.code(), SecureFileError::Code::unsafePath);
    }
    EXPECT_THROW(runUntilFinished(m_store.append(eventAt(utc(2026, 3, 10, 11)))), SecureFileError);
}

} // namespace
} // namespace vantro
