/*
 * Tests how marker files on disk tell a new launch whether the previous run ended cleanly.
 * beginRun reads the markers left behind, returns the verdict and writes a marker for the new run;
 * endRun writes a clean-exit marker, then deletes both. The tests plant markers, links or
 * directories, or make a delete fail, and then check the verdict or error, the files left over and
 * whether the store holds a current run. Markers that cannot be read stay in place until
 * discardMarkers is called.
 */
#include "Diagnostics/DiagnosticLifecycleStore.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticLifecycleStoreError.h"

#include "DiagnosticStoreFixture.h"
#include "support/EventLoop.h"

#include <QFileInfo>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using Code = DiagnosticLifecycleStoreError::Code;

// Runs the task to its end and returns the store's error code, or nothing on success. Other
// exception types pass through and fail the test.
std::optional<Code> failureOf(QCoro::Task<> task)
{
    try {
        runUntilFinished(std::move(task));
        return std::nullopt;
    } catch (const DiagnosticLifecycleStoreError& error) {
        return error.code();
    }
}

// Holds either the verdict, true when the previous run ended abnormally, or the error code.
// Variants with different alternatives never compare equal, so a failure cannot be mistaken for a
// verdict of false.
std::variant<bool, Code> beginOutcome(DiagnosticLifecycleStore& store)
{
    try {
        return runUntilFinished(store.beginRun());
    } catch (const DiagnosticLifecycleStoreError& error) {
        return error.code();
    }
}

// The marker names come from the store itself, so the tests look for the same files that it
// writes.
class DiagnosticLifecycleStoreTest : public test::DiagnosticStoreFixture {
protected:
    QString running() const { return DiagnosticLifecycleStore::markerName(); }
    QString cleanExit() const { return DiagnosticLifecycleStore::cleanExitName(); }
};

// Each "launch" is a new store, as in a new process; a run that was killed never calls endRun.
TEST_F(DiagnosticLifecycleStoreTest, AbnormalExitIsReportedOnceAfterAKillAndNeverAfterACleanQuit)
{
    {
        // The block stands for one process. Leaving it destroys the store without endRun, and the
        // run marker stays on disk for the next store to find.
        DiagnosticLifecycleStore first(directory());
        EXPECT_EQ(beginOutcome(first), (std::variant<bool, Code>(false)));
        EXPECT_TRUE(exists(running()));
        EXPECT_FALSE(exists(cleanExit()));
        // Mode 0600 lets the owner read and write the marker and gives others no access.
        EXPECT_EQ(modeOf(file(running())), 0600u);
    } // killed
    {
        DiagnosticLifecycleStore afterKill(directory());
        EXPECT_EQ(beginOutcome(afterKill), (std::variant<bool, Code>(true)));
        // A clean end removes both markers, so the next launch starts from the same state as a
        // first one.
        EXPECT_EQ(failureOf(afterKill.endRun()), std::nullopt);
        EXPECT_FALSE(exists(running()));
        EXPECT_FALSE(exists(cleanExit()));
        EXPECT_FALSE(afterKill.hasCurrentRun());
        EXPECT_EQ(failureOf(afterKill.endRun()), std::nullopt); // a second end does nothing
    }
    {
        DiagnosticLifecycleStore afterCleanQuit(directory());
        EXPECT_EQ(beginOutcome(afterCleanQuit), (std::variant<bool, Code>(false)));
        // A second begin in one process starts a new run and finds the first unfinished.
        EXPECT_EQ(beginOutcome(afterCleanQuit), (std::variant<bool, Code>(true)));
    }
}

TEST_F(DiagnosticLifecycleStoreTest, MarkerPairsDecideTheVerdict)
{
    const QByteArray a = R"({"runId":"11111111-2222-4333-8444-555555555555","schemaVersion":1})";
    // Besides another run id this marker has an unknown key. The last case expects a verdict and
    // not readFailed, so extra keys in a marker are tolerated.
    const QByteArray b = R"({"runId":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","schemaVersion":1,"other":true})";
    struct Case {
        const char* name;
        std::optional<QByteArray> running;
        std::optional<QByteArray> cleanExit;
        bool abnormal;
    };
    // The verdict is abnormal when a run marker exists without a clean-exit marker of the same run
    // id. A run marker alone gives true, the pair a and a gives false, and a and b gives true
    // because the clean exit belongs to another run.
    const Case cases[] = {
        { "nothing", std::nullopt, std::nullopt, false },
        { "stale clean exit only", std::nullopt, a, false },
        { "running only", a, std::nullopt, true },
        { "matching pair (died between the two deletes)", a, a, false },
        { "pair of different runs", a, b, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the marker of its own new run behind, which would otherwise count
        // as an unfinished run here.
        QDir(directory()).removeRecursively();
        if (c.running)
            writeRaw(running(), *c.running);
        if (c.cleanExit)
            writeRaw(cleanExit(), *c.cleanExit);
        DiagnosticLifecycleStore store(directory());
        EXPECT_EQ(beginOutcome(store), (std::variant<bool, Code>(c.abnormal)));
        // Whatever the verdict, a successful begin leaves the new run's marker and no clean-exit
        // marker.
        EXPECT_TRUE(exists(running()));
        EXPECT_FALSE(exists(cleanExit()));
    }
}

TEST_F(DiagnosticLifecycleStoreTest, UnreadableMarkersFailWithReadFailedAndStayUntilDiscarded)
{
    const std::pair<const char*, QByteArray> markers[] = {
        { "schema version 2", R"({"runId":"11111111-2222-4333-8444-555555555555","schemaVersion":2})" },
        { "600 bytes", QByteArray(600, ' ') },
        { "no run id", R"({"schemaVersion":1})" },
        { "not JSON", "{" },
    };
    for (const auto& [name, content] : markers) {
        SCOPED_TRACE(name);
        QDir(directory()).removeRecursively();
        writeRaw(running(), content);
        // The second marker is planted to show that a failed begin touches neither file: both must
        // still hold their exact bytes afterwards.
        writeRaw(cleanExit(), "{}");
        DiagnosticLifecycleStore store(directory());
        EXPECT_EQ(beginOutcome(store), (std::variant<bool, Code>(Code::readFailed)));
        EXPECT_EQ(readRaw(running()), content);
        EXPECT_EQ(readRaw(cleanExit()), QByteArray("{}"));
        EXPECT_FALSE(store.hasCurrentRun());

        // Discarding clears the way for the same store. With both markers gone the next begin
        // succeeds and reports no abnormal exit, so what the damaged marker might have said is
        // given up.
        EXPECT_EQ(failureOf(store.discardMarkers()), std::nullopt);
        EXPECT_FALSE(exists(running()));
        EXPECT_FALSE(exists(cleanExit()));
        EXPECT_EQ(beginOutcome(store), (std::variant<bool, Code>(false)));
    }
}

// What the file layer refuses to use (a link or another kind of entry where the folder or a
// marker should be) is told apart from a damaged marker: it would fail the same way at every
// launch, and nothing in it may be removed.
TEST_F(DiagnosticLifecycleStoreTest, RefusedEntriesAreToldApartFromDamagedMarkers)
{
    enum class Setup { linkedFolder, fileAsFolder, linkedMarker, directoryAsMarker, damagedMarker };
    struct Case {
        const char* name;
        Setup setup;
        Code code;
        bool unsafe;
    };
    // The code follows the step that failed: writeFailed for the folder, readFailed for the
    // marker. A linked marker and a damaged one therefore share a code, and a caller has to ask
    // isUnsafePath to tell them apart.
    const Case cases[] = {
        { "the diagnostics folder is a link", Setup::linkedFolder, Code::writeFailed, true },
        { "a file where the folder should be", Setup::fileAsFolder, Code::writeFailed, true },
        { "the run marker is a link", Setup::linkedMarker, Code::readFailed, true },
        { "a directory where the run marker should be", Setup::directoryAsMarker, Code::readFailed, true },
        { "a damaged run marker", Setup::damagedMarker, Code::readFailed, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole parent is cleared, because the previous case may have left a link or a plain
        // file at the path of the diagnostics folder itself.
        const QString vantro = QFileInfo(directory()).path();
        QDir(vantro).removeRecursively();
        QDir().mkpath(vantro);
        const QString elsewhere = m_root + QStringLiteral("/elsewhere");
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(elsewhere);
        switch (c.setup) {
        case Setup::linkedFolder:
            // symlink fails if its path already exists, so this case creates the parent but not
            // the diagnostics folder.
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                          QFile::encodeName(directory()).constData()),
                0);
            break;
        // The braces limit the scope of the file object, since later case labels may not jump over
        // its initialization. Leaving them also closes the file before the store looks at it.
        case Setup::fileAsFolder: {
            QFile plain(directory());
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            break;
        }
        case Setup::linkedMarker:
            QDir().mkpath(directory());
            // The link points to a file that does not exist. A write that followed the link would
            // create it in the other folder, where the check at the end of the loop would find it.
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + QStringLiteral("/marker")).constData(),
                          QFile::encodeName(file(running())).constData()),
                0);
            break;
        case Setup::directoryAsMarker:
            QDir().mkpath(file(running()));
            break;
        case Setup::damagedMarker:
            writeRaw(running(), "{");
            break;
        }

        DiagnosticLifecycleStore store(directory());
        try {
            runUntilFinished(store.beginRun());
            // ADD_FAILURE records the problem and goes on, so the remaining cases still run.
            ADD_FAILURE() << "began a run";
        } catch (const DiagnosticLifecycleStoreError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.isUnsafePath(), c.unsafe);
        }
        EXPECT_FALSE(store.hasCurrentRun());
        // Nothing was written through the link.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

// A begin that wrote its marker but could not delete the stale clean-exit marker has begun:
// the run is ended at a clean quit, so the next launch sees no abnormal exit.
TEST_F(DiagnosticLifecycleStoreTest, BeginThatFailedToDeleteTheOldCleanExitMarkerStillCountsAsBegun)
{
    writeRaw(cleanExit(), R"({"runId":"11111111-2222-4333-8444-555555555555","schemaVersion":1})");
    bool failDelete = true;
    // The second argument replaces the way the store deletes files. This one refuses the
    // clean-exit marker while the flag is set and passes other deletes on; the flag is captured by
    // reference so that the test can lift the refusal later.
    DiagnosticLifecycleStore store(directory(), [&failDelete](const QString& directory, const QString& name) {
        if (failDelete && name == DiagnosticLifecycleStore::cleanExitName())
            throw std::runtime_error("delete refused");
        DiagnosticFiles::remove(directory, name);
    });

    // The error takes the place of the verdict, so a caller must not read it as a sign that no run
    // began.
    EXPECT_EQ(beginOutcome(store), (std::variant<bool, Code>(Code::deleteFailed)));
    EXPECT_TRUE(store.hasCurrentRun());
    EXPECT_TRUE(exists(running()));

    failDelete = false;
    EXPECT_EQ(failureOf(store.endRun()), std::nullopt);
    DiagnosticLifecycleStore nextLaunch(directory());
    EXPECT_EQ(beginOutcome(nextLaunch), (std::variant<bool, Code>(false)));
}

TEST_F(DiagnosticLifecycleStoreTest, EndRunFailuresKeepOrClearTheRunAsTheirStepsSay)
{
    // Deleting the run marker fails: deleteFailed, and the run is still current.
    bool failRunningDelete = true;
    DiagnosticLifecycleStore store(directory(), [&](const QString& directory, const QString& name) {
        if (failRunningDelete && name == DiagnosticLifecycleStore::markerName())
            throw std::runtime_error("delete refused");
        DiagnosticFiles::remove(directory, name);
    });
    ASSERT_EQ(beginOutcome(store), (std::variant<bool, Code>(false)));
    // endRun writes the clean-exit marker before it deletes the run marker. The refused delete
    // comes between the two, so both files remain.
    EXPECT_EQ(failureOf(store.endRun()), Code::deleteFailed);
    EXPECT_TRUE(store.hasCurrentRun());
    // The matching pair on disk reads as a clean exit.
    EXPECT_TRUE(exists(running()));
    EXPECT_TRUE(exists(cleanExit()));
    failRunningDelete = false;
    // The run was kept, so this call repeats the work instead of returning at once, and both
    // deletes now go through.
    EXPECT_EQ(failureOf(store.endRun()), std::nullopt);
    EXPECT_FALSE(store.hasCurrentRun());

    // Writing the clean-exit marker fails (a directory sits at its name): the run marker is
    // still removed and the failure is writeFailed.
    ASSERT_EQ(beginOutcome(store), (std::variant<bool, Code>(false)));
    // The directory is made after beginRun because that call looks at the clean-exit name as well.
    ASSERT_TRUE(QDir().mkpath(file(cleanExit())));
    EXPECT_EQ(failureOf(store.endRun()), Code::writeFailed);
    // Unlike after the refused delete above, the run is given up here, so a further endRun would
    // have nothing left to do.
    EXPECT_FALSE(store.hasCurrentRun());
    EXPECT_FALSE(exists(running()));

    // Without a begun run nothing is written.
    DiagnosticLifecycleStore fresh(directory());
    // Removes the directory from the step above, so that the last check sees just what this endRun
    // leaves.
    QDir(file(cleanExit())).removeRecursively();
    EXPECT_EQ(failureOf(fresh.endRun()), std::nullopt);
    EXPECT_FALSE(exists(cleanExit()));
}

} // namespace
} // namespace vantro
