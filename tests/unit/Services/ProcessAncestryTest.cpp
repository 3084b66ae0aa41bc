/*
 * Checks how processes are tied together by following parent links upwards: the chain of one
 * process, whether two are related, and which processes to ask for the focus. These walks run over
 * a fake table of child and parent pairs, so cycles, gaps and very deep lines can be set up at
 * will. The last test turns to the procfs reader that supplies such links on a real system, first
 * with prepared input and then with the running process itself.
 */
#include "Services/ProcessAncestry.h"

#include "Platform/Process/FakeProcessTable.h"
#include "Platform/Process/ProcfsProcessTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace vantro {
namespace {

// The walks take a look-up function and not a table, which lets one table be walked plainly
// through this or bounded by window owners.
ProcessAncestry::ParentLookup lookup(FakeProcessTable& table)
{
    return ProcessAncestry::parentLookup(table);
}

TEST(ProcessAncestryTest, ChainRunsUpToTheProcessBelowInitAndStopsAtCyclesAndTheLimit)
{
    FakeProcessTable table;
    table.parents = { { 10, 9 }, { 9, 8 }, { 8, 1 }, { 20, 21 }, { 21, 20 }, { 30, 30 }, { 40, 0 } };
    for (qint32 pid = 100; pid < 150; ++pid)
        table.parents.insert(pid, pid + 1); // a 50-deep line
    // A chain holds its start, even one the table does not know, but never 1 or anything below it.
    // From 10 the parents are 9, 8 and 1, and the 1 ends the walk without being added. From 20 the
    // walk reaches 21 and then 20 again, which is already in the chain, so it ends with two.
    const struct {
        qint32 start;
        QList<qint32> chain;
    } cases[] = {
        { 10, { 10, 9, 8 } }, { 8, { 8 } }, { 1, {} }, { 0, {} }, { -5, {} }, { 20, { 20, 21 } }, // cycle
        { 30, { 30 } }, // its own parent
        { 40, { 40 } }, // parent 0
        { 77, { 77 } }, // unknown process
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(ProcessAncestry::chain(c.start, lookup(table)), c.chain);
    }
    const QList<qint32> deep = ProcessAncestry::chain(100, lookup(table));
    // The line goes on to 150, so it is the limit that cuts it: 32 entries counting the start,
    // hence 131 as the last.
    ASSERT_EQ(deep.size(), 32);
    EXPECT_EQ(deep.first(), 100);
    EXPECT_EQ(deep.last(), 131);
}

TEST(ProcessAncestryTest, RelatedWalksEitherWayWithinTheLimit)
{
    FakeProcessTable table;
    table.parents = { { 10, 9 }, { 9, 8 }, { 8, 1 }, { 20, 21 }, { 21, 20 }, { 50, 1 } };
    for (qint32 pid = 100; pid < 140; ++pid)
        table.parents.insert(pid, pid + 1);
    // Order does not matter, and a process is related to itself, even 0. Having only init in
    // common does not relate two processes, as 10 and 50 show. The limit here counts look-ups and
    // not entries, so 100 still reaches 132, one further than its chain does.
    const struct {
        qint32 a;
        qint32 b;
        bool related;
    } cases[] = {
        { 10, 8, true },
        { 8, 10, true },
        { 10, 10, true },
        { 0, 0, true },
        { 10, 50, false },
        { 20, 50, false }, // a cycle ends the walk
        { 20, 21, true },
        { 100, 132, true }, // 32 look-ups
        { 100, 133, false }, // 33
        { -1, 10, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(ProcessAncestry::related(c.a, c.b, lookup(table)), c.related);
    }
}

TEST(ProcessAncestryTest, CandidatesAreTheChainThenDescendantsByDepthAndIdentifier)
{
    FakeProcessTable table;
    // 500 is the application; 700 and 510 its children, 505 a grandchild, 520 a great-grandchild;
    // 600 belongs to someone else; 900 and 901 point at each other.
    table.parents = { { 500, 1 }, { 700, 500 }, { 510, 500 }, { 505, 510 }, { 520, 505 }, { 600, 1 },
        { 900, 901 }, { 901, 900 }, { 502, 500 } };
    // Listed out of order on purpose, so that the sorted result cannot come from the table's own
    // order.
    table.order = { 900, 901, 520, 505, 600, 700, 510, 502, 500, 1 };
    const QList<qint32> candidates = ProcessAncestry::focusQueryCandidates(
        { 502, 500, 502, 1 }, 500, table.allProcessIdentifiers(), lookup(table));
    // The given chain comes first, without its second 502 and without 1. Then come the descendants
    // of 500 level by level, sorted by identifier within a level: 510 and 700, then 505, then 520.
    // 502 is a child too but is already in the list.
    EXPECT_EQ(candidates, (QList<qint32> { 502, 500, 510, 700, 505, 520 }));
    // Init as the application gives nothing, although 500 and 600 are its children in this table.
    EXPECT_TRUE(ProcessAncestry::focusQueryCandidates({ 1 }, 1, table.order, lookup(table)).isEmpty());
}

TEST(ProcessAncestryTest, WindowOwnersBoundTheApplicationBelowTheSessionProcesses)
{
    FakeProcessTable table;
    // 50 is the user's session manager (no window); under it an editor (60) with a helper
    // (61), a terminal (70) running a shell (71) that started a program (72), and a player (80).
    table.parents = { { 50, 1 }, { 60, 50 }, { 61, 60 }, { 70, 50 }, { 71, 70 }, { 72, 71 }, { 80, 50 } };
    // A process in this set ends its chain, so the walk from 72 stops at the terminal (70) and
    // does not go on to 50.
    const ProcessAncestry::ParentLookup bounded
        = ProcessAncestry::windowBoundedParentLookup(table, { 60, 70, 80 });

    EXPECT_EQ(ProcessAncestry::chain(72, bounded), (QList<qint32> { 72, 71, 70 }));
    EXPECT_EQ(ProcessAncestry::chain(61, bounded), (QList<qint32> { 61, 60 }));
    EXPECT_EQ(ProcessAncestry::chain(80, bounded), QList<qint32> { 80 });
    EXPECT_FALSE(ProcessAncestry::related(60, 80, bounded));
    EXPECT_TRUE(ProcessAncestry::related(72, 70, bounded));
    EXPECT_EQ(ProcessAncestry::focusQueryCandidates({ 70 }, 70, table.allProcessIdentifiers(), bounded),
        (QList<qint32> { 70, 71, 72 }));
    // Without the boundary every application ends at the session manager, so a switch from
    // one to the other would look like the same application.
    EXPECT_EQ(ProcessAncestry::chain(60, lookup(table)).last(), 50);
    EXPECT_EQ(ProcessAncestry::chain(80, lookup(table)).last(), 50);
    // With no window owners there is no boundary, and the walk runs up to the session manager as
    // before.
    EXPECT_EQ(ProcessAncestry::chain(80, ProcessAncestry::windowBoundedParentLookup(table, {})),
        (QList<qint32> { 80, 50 }));
}

TEST(ProcfsProcessTableTest, ReadsTheParentAfterTheLastParenthesis)
{
    // The command name may itself hold spaces and parentheses, so the fields are counted from the
    // last closing one: in "(a) b) (c) R 77" the state is R and the parent 77. A parent of 0, a
    // missing field and one that is not a number all give no parent.
    const struct {
        QByteArray stat;
        std::optional<qint32> parent;
    } cases[] = {
        { "1234 (bash) S 1200 1234 1234 34816", 1200 },
        { "1234 (a) b) (c) R 77 1 1", 77 },
        { "1234 (my prog) S 0 0 0", std::nullopt },
        { "1234 (broken", std::nullopt },
        { "1234 (x) S", std::nullopt },
        { "1234 (x) S abc", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stat.toStdString());
        EXPECT_EQ(ProcfsProcessTable::parentFromStat(c.stat), c.parent);
    }

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("42"));
    // A directory whose name is not a number, as the real procfs also has, must not be listed as a
    // process.
    QDir(root.path()).mkpath(QStringLiteral("self"));
    QFile stat(root.filePath(QStringLiteral("42/stat")));
    ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
    stat.write("42 (x) S 7 1 1\n");
    // Closing flushes the buffered line to disk, so that the table can read it.
    stat.close();
    ProcfsProcessTable table(root.path());
    EXPECT_EQ(table.allProcessIdentifiers(), QList<qint32> { 42 });
    EXPECT_EQ(table.parentOf(42), 7);
    EXPECT_EQ(table.parentOf(43), std::nullopt);

    // Without a path the table reads the running system, where getppid() gives an independent
    // answer to compare with.
    ProcfsProcessTable system;
    EXPECT_EQ(system.parentOf(static_cast<qint32>(QCoreApplication::applicationPid())),
        static_cast<qint32>(getppid()));
}

} // namespace
} // namespace vantro
