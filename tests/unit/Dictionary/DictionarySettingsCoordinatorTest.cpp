/*
 * Drives the settings coordinator through its public operations, first against a fake service and
 * a fake file revealer, and at the end against the real runtime and store in a temporary
 * directory. The coordinator holds two lists: the persisted one, and a working copy that the
 * editor and the card deletions change until a save writes it or a cancel drops it. Load, reload,
 * save and openFile are coroutines; the tests run them to their end on the event loop, or hold one
 * at a gate to look at the busy state. Failures come back as a notice, while a cancellation is
 * thrown to the caller.
 */
#include "Dictionary/DictionarySettingsCoordinator.h"
#include "Dictionary/DictionaryMarkdownError.h"
#include "Dictionary/DictionaryStore.h"
#include "Dictionary/DictionaryStoreError.h"
#include "Dictionary/ProductDictionaryRuntime.h"
#include "Dictionary/SecureDictionaryFileSystem.h"
#include "Platform/FileManager/FakeDictionaryFileRevealer.h"
#include "Support/CancellationError.h"

#include "DictionaryTestSupport.h"
#include "support/EventLoop.h"
#include "Dictionary/FakeDictionarySettingsService.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace vantro {
namespace {

using Error = DictionaryEditorValidationError;
using Mode = DictionaryEditorState::Mode;
using test::runUntilFinished;
using testing_support::entry;

// Entry number n is "wn" with "cn", so the wrong terms are distinct and a shorter list is the
// front part of a longer one. Deleting the last of numberedEntries(3) therefore gives
// numberedEntries(2).
QList<VantroDictionaryEntry> numberedEntries(qsizetype count)
{
    QList<VantroDictionaryEntry> entries;
    for (qsizetype index = 0; index < count; ++index)
        entries << entry(QStringLiteral("w%1").arg(index), QStringLiteral("c%1").arg(index));
    return entries;
}

// GoogleTest builds a new fixture for each test, so the fake service, the coordinator and the
// close counter carry nothing from one test to the next.
class DictionarySettingsCoordinatorTest : public ::testing::Test {
protected:
    DictionarySettingsCoordinatorTest()
    {
        // Counts how often the coordinator asks its surface to close. Capturing this is sound
        // because the coordinator is a member and ends with the fixture.
        coordinator.setCloseHandler([this] { ++closeCount; });
    }

    // Loads `entries` (with `skipped` unreadable rows) as the persisted list.
    void loadWith(QList<VantroDictionaryEntry> entries, qsizetype skipped = 0)
    {
        // The fake hands out this document on load; reload has its own field, so a test can give
        // the two different content.
        service->loaded = { 1, std::move(entries), skipped };
        runUntilFinished(coordinator.load());
    }

    // The service and the revealer are declared before the coordinator because its initializer
    // uses them, and members are initialized in the order of declaration.
    std::shared_ptr<test::FakeDictionarySettingsService> service
        = std::make_shared<test::FakeDictionarySettingsService>();
    std::shared_ptr<FakeDictionaryFileRevealer> revealer = std::make_shared<FakeDictionaryFileRevealer>();
    DictionarySettingsCoordinator coordinator { service, revealer };
    int closeCount = 0;
};

TEST_F(DictionarySettingsCoordinatorTest, StartsEmptyAndClosed)
{
    // Nothing has been loaded yet, so these are the values a view sees before the first load ends.
    EXPECT_TRUE(coordinator.entries().isEmpty());
    EXPECT_FALSE(coordinator.editor());
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_FALSE(coordinator.notice());
    EXPECT_FALSE(coordinator.isBusy());
}

TEST_F(DictionarySettingsCoordinatorTest, LoadShowsEntriesAndReportsSkippedRowsUntilACleanReload)
{
    const QList<VantroDictionaryEntry> four = numberedEntries(4);
    // Skipped rows do not make a load fail: the four readable entries arrive in both lists, and
    // the number of skipped rows goes into the notice.
    loadWith(four, 4);
    EXPECT_EQ(coordinator.entries(), four);
    EXPECT_EQ(coordinator.persistedEntries(), four);
    EXPECT_EQ(coordinator.notice(), DictionarySettingsNotice::partialReload(4));
    EXPECT_EQ(service->calls, QStringList { "loadForEditing" });

    // A reload that skips nothing removes the old notice, and its two entries replace the four
    // loaded before instead of being merged with them.
    service->reloaded = { 1, numberedEntries(2), 0 };
    runUntilFinished(coordinator.reload());
    EXPECT_EQ(coordinator.entries(), numberedEntries(2));
    EXPECT_FALSE(coordinator.notice());
    EXPECT_EQ(closeCount, 0);
}

TEST_F(DictionarySettingsCoordinatorTest, ALoadClosesTheEditorAndThePendingDeletionAndClearsAFailureNotice)
{
    loadWith(numberedEntries(3));
    // Only the reload is made to fail here. The load further down uses another error field of the
    // fake and succeeds.
    service->reloadError
        = std::make_exception_ptr(DictionaryStoreError(DictionaryStoreError::Code::readFailed));
    runUntilFinished(coordinator.reload());
    ASSERT_EQ(coordinator.notice(), DictionarySettingsNotice::reloadFailed());
    // The editor and the pending deletion are set up before the load. Both refer to entries by
    // index, and index 2 would lie outside the two entries that arrive next.
    coordinator.presentEditEditor(1);
    coordinator.setPendingCardDeletionIndex(2);

    loadWith(numberedEntries(2));
    EXPECT_FALSE(coordinator.editor());
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_FALSE(coordinator.notice());
}

// Every failing operation of the runtime becomes its notice and changes nothing else: the
// working copy (with its unsaved edit), the open editor and the surface stay.
TEST_F(DictionarySettingsCoordinatorTest, EachFailureOfTheRuntimeBecomesItsNotice)
{
    // One row ties an operation to the field of the fake that makes it fail and to the notice that
    // must follow.
    struct Case {
        const char* name;
        // A pointer to a data member, since each round builds its own fake: the row names the
        // field, and the loop applies it to the fake of that round.
        std::exception_ptr test::FakeDictionarySettingsService::*error;
        std::function<QCoro::Task<>(DictionarySettingsCoordinator&)> run;
        DictionarySettingsNotice notice;
    };
    const Case cases[] = {
        { "load", &test::FakeDictionarySettingsService::loadError,
            [](DictionarySettingsCoordinator& c) { return c.load(); },
            DictionarySettingsNotice::loadFailed() },
        { "reload", &test::FakeDictionarySettingsService::reloadError,
            [](DictionarySettingsCoordinator& c) { return c.reload(); },
            DictionarySettingsNotice::reloadFailed() },
        { "save", &test::FakeDictionarySettingsService::saveError,
            [](DictionarySettingsCoordinator& c) { return c.save(); },
            DictionarySettingsNotice::saveFailed() },
        { "openFile", &test::FakeDictionarySettingsService::ensureError,
            [](DictionarySettingsCoordinator& c) { return c.openFile(); },
            DictionarySettingsNotice::openFileFailed() },
    };
    // A store error, a codec error and an unrelated exception. The notice depends on the operation
    // and not on the kind of error, so four operations with three errors give twelve rounds.
    const std::exception_ptr errors[] = {
        std::make_exception_ptr(DictionaryStoreError(DictionaryStoreError::Code::writeFailed)),
        std::make_exception_ptr(DictionaryMarkdownError::unsupportedSchema(2)),
        std::make_exception_ptr(std::runtime_error("anything else")),
    };
    for (const Case& c : cases) {
        for (const std::exception_ptr& error : errors) {
            SCOPED_TRACE(c.name);
            // A new fake, revealer and coordinator for each round, so that an injected error or a
            // notice cannot reach the next one.
            auto fake = std::make_shared<test::FakeDictionarySettingsService>();
            auto revealed = std::make_shared<FakeDictionaryFileRevealer>();
            DictionarySettingsCoordinator subject(fake, revealed);
            int closed = 0;
            subject.setCloseHandler([&] { ++closed; });
            // This load has to succeed, so the error is injected only after the setup. In the
            // "load" row it is thus the second load that fails.
            fake->loaded = { 1, numberedEntries(2), 0 };
            runUntilFinished(subject.load());
            // Adds an entry without saving it and then opens the editor on it. A new entry goes to
            // the front, so index 0 is "new", and the working copy has three entries against two
            // persisted ones.
            subject.presentAddEditor();
            subject.updateEditorWrong(QStringLiteral("new"));
            subject.updateEditorCorrect(QStringLiteral("New"));
            subject.confirmEditor();
            subject.presentEditEditor(0);
            // Snapshots of the working copy and the open editor, compared again after the failure.
            const QList<VantroDictionaryEntry> edited = subject.entries();
            const std::optional<DictionaryEditorState> editor = subject.editor();

            (*fake).*(c.error) = error;
            // The coordinator has to catch the error itself; one that escaped the coroutine would
            // be rethrown here.
            EXPECT_NO_THROW(runUntilFinished(c.run(subject)));
            EXPECT_EQ(subject.notice(), c.notice);
            EXPECT_FALSE(subject.isBusy());
            EXPECT_EQ(subject.entries(), edited);
            EXPECT_EQ(subject.editor(), editor);
            // The persisted list still has its two entries while the working copy has three, so a
            // failed save does not pass the unsaved entry off as stored.
            EXPECT_EQ(subject.persistedEntries(), numberedEntries(2));
            // A failed save does not close the surface either, which keeps the unsaved entry
            // within the user's reach.
            EXPECT_EQ(closed, 0);
            // When openFile fails, it fails while ensuring that the file exists, before there is
            // anything to reveal.
            EXPECT_TRUE(revealed->revealed.isEmpty());
        }
    }
}

TEST_F(DictionarySettingsCoordinatorTest, OpenFileRevealsTheCreatedFileAndKeepsTheNotice)
{
    // The two skipped rows leave a notice behind. Opening the file does not repair them, so the
    // notice has to outlast a successful openFile.
    loadWith(numberedEntries(1), 2);
    runUntilFinished(coordinator.openFile());
    // The address comes from the service: the coordinator passes on the location it was given and
    // reveals it once.
    EXPECT_EQ(revealer->revealed, QList<QUrl> { service->location });
    EXPECT_EQ(coordinator.notice(), DictionarySettingsNotice::partialReload(2));
    EXPECT_FALSE(coordinator.isBusy());
}

TEST_F(DictionarySettingsCoordinatorTest, ASuccessfulSaveWritesTheWorkingCopyClearsTheNoticeAndClosesOnce)
{
    // The skipped row puts up a notice, so that the save has one to clear.
    loadWith(numberedEntries(2), 1);
    // A card deletion takes both calls. Removing index 0 from w0 and w1 leaves w1 alone in the
    // working copy.
    coordinator.requestCardDeletion(0);
    coordinator.confirmCardDeletion();
    runUntilFinished(coordinator.save());
    // The outer list holds one item per save, the inner one the entries written: a single save
    // with the single entry w1.
    EXPECT_EQ(service->savedLists, (QList<QList<VantroDictionaryEntry>> { { numberedEntries(2).at(1) } }));
    // After a successful save the written list is also the persisted one, so a later cancel would
    // go back to w1 alone and not to the two entries loaded at first.
    EXPECT_EQ(coordinator.persistedEntries(), QList<VantroDictionaryEntry> { numberedEntries(2).at(1) });
    EXPECT_EQ(coordinator.entries(), coordinator.persistedEntries());
    EXPECT_FALSE(coordinator.notice());
    EXPECT_EQ(closeCount, 1);
}

TEST_F(DictionarySettingsCoordinatorTest, CancelRestoresThePersistedListAndClosesOnce)
{
    // Gives cancel something of each kind to undo: a notice, a confirmed deletion of w1, an editor
    // opened on w0 and a deletion of w0 that is still waiting for its answer.
    loadWith(numberedEntries(2), 3);
    coordinator.requestCardDeletion(1);
    coordinator.confirmCardDeletion();
    coordinator.presentEditEditor(0);
    coordinator.requestCardDeletion(0);
    coordinator.cancel();
    EXPECT_EQ(coordinator.entries(), numberedEntries(2));
    EXPECT_FALSE(coordinator.editor());
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_FALSE(coordinator.notice());
    EXPECT_EQ(closeCount, 1);
    // Cancel goes back to the persisted list held in memory and writes nothing.
    EXPECT_TRUE(service->savedLists.isEmpty());
}

// A second operation of the runtime is refused while one runs, and so are Cancel and every
// editing operation: none of them may change what the running operation will overwrite.
TEST_F(DictionarySettingsCoordinatorTest, WhileBusyEverySecondOperationAndEveryEditIsRefused)
{
    loadWith(numberedEntries(3));
    // While idle these calls do take effect: renaming w1 to w0 collides with entry 0 and reports a
    // duplicate. The editor is then closed, so that one opened during the save would show below.
    coordinator.presentEditEditor(1);
    coordinator.updateEditorWrong(QStringLiteral("w0"));
    coordinator.confirmEditor();
    ASSERT_EQ(coordinator.editor()->validationError, Error::duplicateWrong);
    coordinator.setEditor(std::nullopt);

    // The fake waits at this gate inside its operation, which keeps the coordinator busy for as
    // long as the test needs.
    test::Gate gate;
    service->gate = &gate;
    QCoro::Task<> saving = coordinator.save();
    // One waiter means that the save has reached the service and is suspended there. Only from
    // then on does the call list reliably contain it.
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
    ASSERT_TRUE(coordinator.isBusy());

    // A refused operation ends at once without an error. The call list shows that none of the four
    // reached the service: it still holds the first load and the save at the gate.
    runUntilFinished(coordinator.save());
    runUntilFinished(coordinator.load());
    runUntilFinished(coordinator.reload());
    runUntilFinished(coordinator.openFile());
    EXPECT_EQ(service->calls, (QStringList { "loadForEditing", "save" }));

    // Each of these would do something visible on an idle coordinator: close the surface, open an
    // editor or ask about a deletion.
    const std::function<void(DictionarySettingsCoordinator&)> edits[] = {
        [](DictionarySettingsCoordinator& c) { c.cancel(); },
        [](DictionarySettingsCoordinator& c) { c.presentAddEditor(); },
        [](DictionarySettingsCoordinator& c) { c.presentEditEditor(0); },
        [](DictionarySettingsCoordinator& c) { c.requestCardDeletion(0); },
    };
    for (const auto& edit : edits)
        edit(coordinator);
    EXPECT_FALSE(coordinator.editor());
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_EQ(closeCount, 0);

    // The service holds just a pointer to the gate, which is a local, so the held save has to
    // finish before the test returns.
    gate.open();
    runUntilFinished(std::move(saving));
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_EQ(service->savedLists.size(), 1);
    EXPECT_EQ(coordinator.entries(), numberedEntries(3));
    // This one close belongs to the held save. Neither the refused second save nor the refused
    // cancel added another.
    EXPECT_EQ(closeCount, 1);
}

TEST_F(DictionarySettingsCoordinatorTest, WhileBusyAnOpenEditorAndAPendingDeletionCannotChange)
{
    loadWith(numberedEntries(3));
    // The editor and the deletion question are put in place before the operation starts, since
    // neither could be opened while it runs.
    coordinator.presentEditEditor(1);
    coordinator.setPendingCardDeletionIndex(2);
    const std::optional<DictionaryEditorState> editor = coordinator.editor();

    test::Gate gate;
    service->gate = &gate;
    // openFile is the operation to hold here because its success leaves the list, the editor and
    // the pending deletion alone, so all three can still be compared after the gate opens.
    QCoro::Task<> opening = coordinator.openFile();
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));

    // Covers typing, confirming and both ways of deleting. Each call has an open editor or a
    // pending index to work on, so it is the busy state that stops it.
    coordinator.updateEditorWrong(QStringLiteral("changed"));
    coordinator.updateEditorCorrect(QStringLiteral("changed too"));
    coordinator.confirmEditor();
    coordinator.requestEditorDeletion();
    coordinator.confirmEditorDeletion();
    coordinator.confirmCardDeletion();
    EXPECT_EQ(coordinator.editor(), editor);
    EXPECT_EQ(coordinator.pendingCardDeletionIndex(), 2);
    EXPECT_EQ(coordinator.entries(), numberedEntries(3));

    gate.open();
    runUntilFinished(std::move(opening));
    // The same call that was refused before. Index 2 is still pending and now removes the last of
    // three entries, which shows that the refusal did not use up the question.
    coordinator.confirmCardDeletion();
    EXPECT_EQ(coordinator.entries().size(), 2);
}

TEST_F(DictionarySettingsCoordinatorTest, ACancelledOperationPassesCancellationThroughAndEndsBusy)
{
    // Cancellation is not a failure of the dictionary. It goes on to the awaiting caller and
    // leaves no notice, but the busy state has to end on this path too, or every later operation
    // would be refused.
    service->loadError = std::make_exception_ptr(CancellationError());
    EXPECT_THROW(runUntilFinished(coordinator.load()), CancellationError);
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_FALSE(coordinator.notice());
}

TEST_F(DictionarySettingsCoordinatorTest, TheFirstFailingRuleIsReportedInItsOrder)
{
    // One character over the limit of 100 and exactly at it.
    const QString long101 = QString(101, QLatin1Char('a'));
    const QString long100 = QString(100, QLatin1Char('b'));
    struct Case {
        QString wrong;
        QString correct;
        std::optional<Error> expected;
    };
    // Rows that break two rules at once fix the order. An empty wrong term wins over a correct
    // term of 101 characters, the length wins over a line break, and a line break wins over a
    // duplicate. The row of 100 flags has 400 UTF-16 units and is still accepted, so the limit
    // cannot be a plain size() check.
    const Case cases[] = {
        { "", "", Error::wrongEmpty },
        { "", long101, Error::wrongEmpty },
        { "x", "", Error::correctEmpty },
        { "same", "same", Error::valuesEqual },
        // "é" precomposed against "e" and a combining acute: canonically equal.
        { QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301"), Error::valuesEqual },
        { long101 + "\n", "x", Error::fieldTooLong },
        { "x", long101, Error::fieldTooLong },
        { "x\ny", "y", Error::invalidLineBreak },
        { "x", QString::fromUtf8("y\u2028"), Error::invalidLineBreak },
        { "w1", "anything", Error::duplicateWrong },
        { "w1", "a\r\nb", Error::invalidLineBreak },
        // Case differs: a valid entry, not a duplicate.
        { "W1", "w1", std::nullopt },
        { long100, " padded ", std::nullopt },
        // One flag: one user-perceived character, however many scalars.
        { QString::fromUtf8("\U0001F1E8\U0001F1F3").repeated(100), "flags", std::nullopt },
    };
    for (const Case& c : cases) {
        // Twelve UTF-16 units keep the trace short for the long rows; for the flags that is three
        // whole ones.
        SCOPED_TRACE(c.wrong.left(12).toStdString() + " / " + c.correct.left(12).toStdString());
        // Loading again closes the editor that a rejected row left open and takes out the entry
        // that an accepted row added. The one entry is disabled and still counts as a duplicate.
        loadWith({ entry(QStringLiteral("w1"), QStringLiteral("c1"), false) });
        coordinator.presentAddEditor();
        coordinator.updateEditorWrong(c.wrong);
        coordinator.updateEditorCorrect(c.correct);
        coordinator.confirmEditor();
        if (c.expected) {
            // A rejected entry leaves the editor open with its error and the list as it was, so
            // the user can correct the input.
            ASSERT_TRUE(coordinator.editor());
            EXPECT_EQ(coordinator.editor()->validationError, c.expected);
            EXPECT_EQ(coordinator.entries().size(), 1);
        } else {
            EXPECT_FALSE(coordinator.editor());
            ASSERT_EQ(coordinator.entries().size(), 2);
            // The new entry is enabled, stands first and keeps its text as typed: " padded " is
            // stored with its spaces.
            EXPECT_EQ(coordinator.entries().first(), entry(c.wrong, c.correct));
            EXPECT_TRUE(coordinator.entries().first().isValid());
        }
    }
}

TEST_F(DictionarySettingsCoordinatorTest, TheDuplicateRuleSparesTheEditedEntryAndCountsDisabledOnes)
{
    // One entry for each way of colliding: an enabled one, a disabled one, and one with the
    // precomposed "é", which the decomposed spelling below has to match.
    loadWith({ entry("alpha", "A"), entry("beta", "B", false), entry(QString::fromUtf8("caf\u00e9"), "C") });

    // Editing an entry without changing its wrong term is not a duplicate of itself.
    coordinator.presentEditEditor(0);
    // Only the correct term changes. The wrong term "alpha" still equals that of entry 0, which is
    // the very entry being edited and so is left out of the comparison.
    coordinator.updateEditorCorrect(QStringLiteral("AA"));
    coordinator.confirmEditor();
    EXPECT_FALSE(coordinator.editor());
    EXPECT_EQ(coordinator.entries().at(0), entry("alpha", "AA"));

    struct Case {
        Mode mode;
        QString wrong;
    };
    // The wrong term of another entry, disabled or canonically equal, is a duplicate in both modes.
    const Case duplicates[] = {
        { Mode::edit(0), "beta" },
        { Mode::edit(1), QString::fromUtf8("cafe\u0301") },
        { Mode::add(), "alpha" },
        { Mode::add(), "beta" },
    };
    for (const Case& c : duplicates) {
        SCOPED_TRACE(c.wrong.toStdString());
        // An edit mode carries the index of its entry, so reading the optional is valid in the
        // other branch.
        if (c.mode.isAdd())
            coordinator.presentAddEditor();
        else
            coordinator.presentEditEditor(*c.mode.index());
        coordinator.updateEditorWrong(c.wrong);
        coordinator.updateEditorCorrect(QStringLiteral("other"));
        coordinator.confirmEditor();
        ASSERT_TRUE(coordinator.editor());
        EXPECT_EQ(coordinator.editor()->validationError, Error::duplicateWrong);
        // Closes the rejected editor, so that the next row starts without its text and error.
        coordinator.setEditor(std::nullopt);
    }
}

TEST_F(DictionarySettingsCoordinatorTest, EditingReplacesInPlaceAndKeepsTheEnabledSwitch)
{
    loadWith(numberedEntries(3));
    coordinator.presentEditEditor(1);
    // The state of a newly opened editor: its mode with the index, both terms and the switch of
    // the entry, no error and no deletion question.
    EXPECT_EQ(coordinator.editor(),
        (DictionaryEditorState { Mode::edit(1), "w1", "c1", true, std::nullopt, false }));
    // The switch is changed by writing back a whole editor state. The update of the wrong term
    // that follows has to keep that flag, or entry 1 would come out enabled.
    DictionaryEditorState editor = *coordinator.editor();
    editor.isEnabled = false;
    coordinator.setEditor(editor);
    coordinator.updateEditorWrong(QStringLiteral("changed"));
    coordinator.confirmEditor();
    EXPECT_EQ(coordinator.entries(),
        (QList<VantroDictionaryEntry> {
            entry("w0", "c0"), entry("changed", "c1", false), entry("w2", "c2") }));
    // Confirming the editor changes the working copy alone; the persisted list waits for a save.
    EXPECT_EQ(coordinator.persistedEntries(), numberedEntries(3));

    // An edit whose entry has gone in the meantime replaces nothing.
    coordinator.setEditor(DictionaryEditorState { Mode::edit(7), "x", "y", true, std::nullopt, false });
    // "x" and "y" pass the validation, so the editor closes as after any accepted edit, but index
    // 7 lies outside the three entries.
    coordinator.confirmEditor();
    EXPECT_FALSE(coordinator.editor());
    EXPECT_EQ(coordinator.entries().size(), 3);

    // Out-of-range indices open nothing.
    coordinator.presentEditEditor(3);
    // With three entries the valid indices are 0 to 2, so the calls try one past the end and one
    // below the start.
    coordinator.presentEditEditor(-1);
    EXPECT_FALSE(coordinator.editor());
}

TEST_F(DictionarySettingsCoordinatorTest, TypingTheSameValueKeepsTheErrorAndADifferentOneClearsIt)
{
    loadWith({});
    coordinator.presentAddEditor();
    coordinator.updateEditorWrong(QString::fromUtf8("caf\u00e9"));
    coordinator.updateEditorCorrect(QString::fromUtf8("caf\u00e9"));
    coordinator.confirmEditor();
    ASSERT_EQ(coordinator.editor()->validationError, Error::valuesEqual);

    coordinator.updateEditorWrong(QString::fromUtf8("caf\u00e9"));
    // The decomposed spelling is canonically equal to the text already in the editor, so it counts
    // as no change and the error stays.
    coordinator.updateEditorCorrect(QString::fromUtf8("cafe\u0301"));
    EXPECT_EQ(coordinator.editor()->validationError, Error::valuesEqual);
    // QString compares code units, so this tells the two spellings apart: the editor still holds
    // the precomposed text from before.
    EXPECT_EQ(coordinator.editor()->correct, QString::fromUtf8("caf\u00e9"));

    // "Cafe" is a different text, and the error goes as soon as it is typed. Confirming then
    // validates the entry again.
    coordinator.updateEditorCorrect(QStringLiteral("Cafe"));
    EXPECT_FALSE(coordinator.editor()->validationError);
    coordinator.confirmEditor();
    EXPECT_EQ(coordinator.entries(),
        QList<VantroDictionaryEntry> { entry(QString::fromUtf8("caf\u00e9"), "Cafe") });
}

TEST_F(DictionarySettingsCoordinatorTest, AddingStopsAtOneThousandEntriesAndPutsNewEntriesFirst)
{
    // At the limit the add editor does not open at all, so nobody fills in an entry that could not
    // be added.
    loadWith(numberedEntries(1000));
    coordinator.presentAddEditor();
    EXPECT_FALSE(coordinator.editor());

    // With 999 entries there is room for exactly one more. The editor that opens equals a default
    // state, which is an empty add editor.
    loadWith(numberedEntries(999));
    coordinator.presentAddEditor();
    ASSERT_TRUE(coordinator.editor());
    EXPECT_EQ(*coordinator.editor(), DictionaryEditorState {});
    coordinator.updateEditorWrong(QStringLiteral("newest"));
    coordinator.updateEditorCorrect(QStringLiteral("Newest"));
    coordinator.confirmEditor();
    ASSERT_EQ(coordinator.entries().size(), 1000);
    EXPECT_EQ(coordinator.entries().first(), entry("newest", "Newest"));
    EXPECT_TRUE(service->savedLists.isEmpty());
    // The working copy now has 1000 entries while the persisted list still has 999, so the limit
    // is measured on the working copy.
    coordinator.presentAddEditor();
    EXPECT_FALSE(coordinator.editor());
}

TEST_F(DictionarySettingsCoordinatorTest, DeletingFromTheEditorTakesARequestInEditModeOnly)
{
    loadWith(numberedEntries(3));
    coordinator.presentAddEditor();
    // An add editor has no entry to delete. The request sets no question, and the confirmation
    // after it removes nothing.
    coordinator.requestEditorDeletion();
    coordinator.confirmEditorDeletion();
    EXPECT_FALSE(coordinator.editor()->isDeleteConfirmationPresented);
    EXPECT_EQ(coordinator.entries().size(), 3);

    // Opening an edit replaces the add editor that is still open.
    coordinator.presentEditEditor(1);
    coordinator.requestEditorDeletion();
    // The request only raises the question inside the editor; it is the confirmation that removes
    // entry 1 and closes the editor.
    EXPECT_TRUE(coordinator.editor()->isDeleteConfirmationPresented);
    coordinator.confirmEditorDeletion();
    EXPECT_FALSE(coordinator.editor());
    EXPECT_EQ(coordinator.entries(), (QList<VantroDictionaryEntry> { entry("w0", "c0"), entry("w2", "c2") }));

    // With no editor open both do nothing.
    coordinator.requestEditorDeletion();
    coordinator.confirmEditorDeletion();
    EXPECT_EQ(coordinator.entries().size(), 2);
}

TEST_F(DictionarySettingsCoordinatorTest, DeletingFromACardTakesARequestAndAConfirmation)
{
    loadWith(numberedEntries(3));
    // Without a request there is no pending index, so a confirmation alone removes nothing.
    coordinator.confirmCardDeletion();
    EXPECT_EQ(coordinator.entries().size(), 3);

    // One past the end and one below the start: neither index becomes pending.
    coordinator.requestCardDeletion(3);
    coordinator.requestCardDeletion(-1);
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());

    coordinator.requestCardDeletion(2);
    EXPECT_EQ(coordinator.pendingCardDeletionIndex(), 2);
    EXPECT_EQ(coordinator.entries().size(), 3);
    coordinator.confirmCardDeletion();
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_EQ(coordinator.entries(), numberedEntries(2));

    // A pending index that no longer lies inside the list removes nothing and is cleared.
    coordinator.setPendingCardDeletionIndex(5);
    coordinator.confirmCardDeletion();
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_EQ(coordinator.entries(), numberedEntries(2));
}

TEST_F(DictionarySettingsCoordinatorTest, EveryChangeIsPublished)
{
    loadWith(numberedEntries(2));
    int published = 0;
    // Connected after the load, so the signals of the load itself are not counted.
    QObject::connect(&coordinator, &DictionarySettingsCoordinator::changed, [&] { ++published; });
    coordinator.presentAddEditor();
    EXPECT_EQ(published, 1);
    coordinator.updateEditorWrong(QStringLiteral("x"));
    EXPECT_EQ(published, 2);
    coordinator.setEditor(std::nullopt);
    EXPECT_EQ(published, 3);
    coordinator.requestCardDeletion(0);
    EXPECT_EQ(published, 4);
    // A reload sends two signals, which takes the count from 4 to 6. Since the outcome and the end
    // of the busy state share the second one, a view does not redraw the new list while it is
    // still marked busy.
    runUntilFinished(coordinator.reload());
    // Busy on, then the outcome with busy off.
    EXPECT_EQ(published, 6);
}

// Lets the real runtime run with a recorder that keeps its diagnostic events in memory.
class DiscardingRecorder final : public DictionaryDiagnosticRecording {
public:
    QCoro::Task<> record(DictionaryDiagnosticEvent event) override
    {
        events << event;
        // Makes the function a coroutine that finishes at once; without it there would be no task
        // to return.
        co_return;
    }

    QList<DictionaryDiagnosticEvent> events;
};

// Through the real runtime and store in a temporary data directory: what the surface saves
// is what a fresh runtime reads back.
TEST(DictionarySettingsRoundTrip, AddEditDeleteSaveAndReopenReadsBackTheSameList)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QUrl file = DictionaryStore::productionFileURL(data.path());
    // Each call builds a new runtime and store on the same file. The second one shares no memory
    // with the first, so what it loads can only come from the disk.
    const auto open = [&] {
        return std::make_shared<ProductDictionaryRuntime>(
            std::make_shared<DictionaryStore>(file, std::make_unique<SecureDictionaryFileSystem>()),
            std::make_shared<DiscardingRecorder>());
    };
    auto runtime = open();
    auto revealer = std::make_shared<FakeDictionaryFileRevealer>();
    DictionarySettingsCoordinator coordinator(runtime, revealer);
    int closed = 0;
    coordinator.setCloseHandler([&] { ++closed; });

    // The file does not exist yet, and loading it gives an empty list instead of a failure.
    runUntilFinished(coordinator.load());
    EXPECT_TRUE(coordinator.entries().isEmpty());
    // Goes through the editor as the surface does. Each entry lands in front of the earlier ones.
    const auto add = [&](const QString& wrong, const QString& correct) {
        coordinator.presentAddEditor();
        coordinator.updateEditorWrong(wrong);
        coordinator.updateEditorCorrect(correct);
        coordinator.confirmEditor();
    };
    // These texts test the table format: a pipe is also its column separator, and outer spaces, a
    // tab and Chinese characters must come back unchanged. After the four adds, "gone" is at index
    // 0 and "teh" at index 3.
    add(QStringLiteral("teh"), QStringLiteral("the"));
    add(QStringLiteral("pipe | term"), QStringLiteral("  spaced\tterm "));
    add(QString::fromUtf8("\u5fae\u4fe1"), QString::fromUtf8("\u5fae\u4fe1\u652f\u4ed8"));
    add(QStringLiteral("gone"), QStringLiteral("soon"));
    // Edit the second-newest entry, switching it off; delete the newest.
    coordinator.presentEditEditor(1);
    DictionaryEditorState editor = *coordinator.editor();
    editor.isEnabled = false;
    coordinator.setEditor(editor);
    coordinator.updateEditorCorrect(QString::fromUtf8("\u5fae\u4fe1\u2192"));
    coordinator.confirmEditor();
    coordinator.requestCardDeletion(0);
    coordinator.confirmCardDeletion();
    // Newest first: "gone" was deleted, the entry edited at index 1 moved up to the front with its
    // switch off, and the two older ones follow.
    const QList<VantroDictionaryEntry> expected {
        entry(QString::fromUtf8("\u5fae\u4fe1"), QString::fromUtf8("\u5fae\u4fe1\u2192"), false),
        entry(QStringLiteral("pipe | term"), QStringLiteral("  spaced\tterm ")),
        entry(QStringLiteral("teh"), QStringLiteral("the")),
    };
    ASSERT_EQ(coordinator.entries(), expected);

    runUntilFinished(coordinator.save());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(coordinator.notice());
    // The save also updates the entries that the runtime itself holds, not just the file and the
    // coordinator.
    EXPECT_EQ(runtime->entries(), expected);

    DictionarySettingsCoordinator reopened(open(), revealer);
    runUntilFinished(reopened.load());
    EXPECT_EQ(reopened.entries(), expected);
    EXPECT_FALSE(reopened.notice());

    // The file exists by now, so openFile simply reveals it, at the same address the store was
    // given.
    runUntilFinished(reopened.openFile());
    EXPECT_EQ(revealer->revealed, QList<QUrl> { file });
}

} // namespace
} // namespace vantro
