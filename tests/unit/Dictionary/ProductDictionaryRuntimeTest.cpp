/*
 * Runs ProductDictionaryRuntime against a scripted store and a recording diagnostics sink, so the
 * tests need neither a real file nor a log. A test queues load answers or arms a single-use error
 * on the store, calls the runtime, then compares its entries and replaced text, the store's call
 * counts and the recorded events. Answers have to be queued before the runtime call that consumes
 * them, because a load with nothing queued yields an empty document. Tests about overlapping work
 * park loads at gates and open the gates in a chosen order.
 */
#include "Dictionary/ProductDictionaryRuntime.h"
#include "Dictionary/DictionaryMarkdownError.h"
#include "Dictionary/DictionaryStoreError.h"

#include "DictionaryTestSupport.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

namespace vantro {
namespace {

using test::Gate;
using test::runUntilFinished;
using testing_support::entry;
using Stage = DictionaryDiagnosticStage;
using Category = DictionaryDiagnosticCategory;

// A store whose answers the test scripts one call at a time; a call may wait on a gate.
class ScriptedStore final : public DictionaryStoring {
public:
    // One scripted load. The answer is a function rather than a document so that a step can throw
    // as well as return.
    struct LoadStep {
        std::function<VantroDictionaryDocument()> answer;
        // Not owned, so the gate must outlive the load that waits on it. Null means the load
        // answers without suspending.
        Gate* gate = nullptr;
    };

    QUrl fileURL() const override
    {
        return QUrl::fromLocalFile(QStringLiteral("/data/Vantro-Dictionary.md"));
    }

    QCoro::Task<VantroDictionaryDocument> load() override
    {
        ++loadCount;
        // The step leaves the queue before any waiting, so overlapping loads get answers in the
        // order they were called, not the order they finish.
        LoadStep step = loads.empty() ? LoadStep { [] { return VantroDictionaryDocument::empty(); } }
                                      : takeFirst(loads);
        if (step.gate) {
            co_await step.gate->wait();
        }
        // Runs only after the gate has opened. An exception thrown here is held by the task and
        // reaches whoever awaits it.
        co_return step.answer();
    }

    QCoro::Task<> save(QList<VantroDictionaryEntry> entries) override
    {
        ++saveCount;
        savedLists.append(entries);
        if (saveGate) {
            co_await std::exchange(saveGate, nullptr)->wait();
        }
        if (saveError) {
            // The exchange clears the error before throwing, so an armed error fails one save and
            // the next one succeeds.
            std::rethrow_exception(std::exchange(saveError, nullptr));
        }
    }

    QCoro::Task<QUrl> ensureFileExists() override
    {
        ++ensureCount;
        if (ensureError) {
            // Single use as well, so one armed error fails one call.
            std::rethrow_exception(std::exchange(ensureError, nullptr));
        }
        co_return fileURL();
    }

    void answerLoad(VantroDictionaryDocument document, Gate* gate = nullptr)
    {
        // The lambda holds its own copy of the document, so callers may pass a temporary and the
        // step can run much later.
        loads.push_back({ [document] { return document; }, gate });
    }

    // Queues a load that throws a copy of the given error. The lambda has to spell out its return
    // type: with only a throw in its body it would deduce void and not fit the answer's signature.
    template <typename Error> void failLoad(Error error)
    {
        loads.push_back({ [error]() -> VantroDictionaryDocument { throw error; } });
    }

    std::deque<LoadStep> loads;
    std::exception_ptr saveError;
    Gate* saveGate = nullptr;
    std::exception_ptr ensureError;
    int loadCount = 0;
    int saveCount = 0;
    int ensureCount = 0;
    QList<QList<VantroDictionaryEntry>> savedLists;

private:
    // Moves the step out before pop_front destroys it. The queue must not be empty, which load()
    // checks first.
    static LoadStep takeFirst(std::deque<LoadStep>& steps)
    {
        LoadStep step = std::move(steps.front());
        steps.pop_front();
        return step;
    }
};

// Keeps events in the order they were recorded, so tests can compare the whole list and thereby
// also catch extra events.
class RecordingDiagnostics final : public DictionaryDiagnosticRecording {
public:
    QCoro::Task<> record(DictionaryDiagnosticEvent event) override
    {
        events.append(event);
        // Makes the function a coroutine that finishes without suspending, so an event is visible
        // as soon as record() has been called.
        co_return;
    }

    QList<DictionaryDiagnosticEvent> events;
};

// The default of zero skipped rows describes a fully readable file, for which the runtime records
// no event.
VantroDictionaryDocument documentWith(QList<VantroDictionaryEntry> entries, qsizetype skipped = 0)
{
    return VantroDictionaryDocument { 1, std::move(entries), skipped };
}

// Returns the thrown exception itself, or null if the operation succeeds. Keeping the pointer lets
// a test check both the error's value and its identity.
template <typename Operation> std::exception_ptr failureOf(Operation&& operation)
{
    try {
        operation();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// An exception_ptr can't be inspected directly, so the error is rethrown and caught by type. No
// failure, another type or an unequal value all give false.
template <typename Error> bool holds(const std::exception_ptr& failure, const Error& expected)
{
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const Error& error) {
        return error == expected;
    } catch (...) {
    }
    return false;
}

class ProductDictionaryRuntimeTest : public testing::Test {
protected:
    // Members are built in declaration order, so the store and diagnostics have to stay above the
    // runtime that receives them. The shared pointers let the tests keep scripting and reading the
    // same objects.
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
    ProductDictionaryRuntime runtime { store, diagnostics };
};

// With nothing queued, the store answers with an empty document. That still counts as loaded, so
// the second dictation leaves loadCount at 1.
TEST_F(ProductDictionaryRuntimeTest, FirstDictationWithoutAFileUsesAnEmptySnapshotOnce)
{
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("因该"))), QStringLiteral("因该"));
    EXPECT_TRUE(runtime.hasLoadedSnapshot());
    EXPECT_TRUE(diagnostics->events.isEmpty());
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("again"))), QStringLiteral("again"));
    EXPECT_EQ(store->loadCount, 1);
    EXPECT_EQ(runtime.fileURL(), store->fileURL());
}

// A failed load installs nothing, so each dictation tries again until one succeeds. Four
// dictations here cause three loads: two failures, one success, and the last is served from the
// snapshot.
TEST_F(ProductDictionaryRuntimeTest, DictationsReadTheFileUntilTheFirstSuccess)
{
    store->failLoad(DictionaryMarkdownError::missingSchema());
    store->failLoad(DictionaryMarkdownError::missingSchema());
    store->answerLoad(documentWith({ entry("因该", "应该") }));

    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::exception_ptr failure
            = failureOf([&] { runUntilFinished(runtime.replaceFinalText(QStringLiteral("我因该去"))); });
        EXPECT_TRUE(holds(failure, DictionaryMarkdownError::missingSchema()));
        EXPECT_FALSE(runtime.hasLoadedSnapshot());
    }
    EXPECT_EQ(
        runUntilFinished(runtime.replaceFinalText(QStringLiteral("我因该去"))), QStringLiteral("我应该去"));
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("因该"))), QStringLiteral("应该"));
    EXPECT_EQ(store->loadCount, 3);
    const DictionaryDiagnosticEvent missing { Stage::prepare, Category::missingSchema, std::nullopt,
        std::nullopt };
    EXPECT_EQ(diagnostics->events, (QList<DictionaryDiagnosticEvent> { missing, missing }));
}

TEST_F(ProductDictionaryRuntimeTest, RecordsSkippedRowsWithTheStageOfEachLoad)
{
    // Each case reaches the store through a different entry point, which alone decides the stage
    // in the event.
    const struct {
        Stage stage;
        std::function<QCoro::Task<VantroDictionaryDocument>(ProductDictionaryRuntime&)> load;
    } cases[] = {
        { Stage::load, [](ProductDictionaryRuntime& r) { return r.loadForEditing(); } },
        { Stage::reload, [](ProductDictionaryRuntime& r) { return r.reload(); } },
        { Stage::prepare,
            [](ProductDictionaryRuntime& r) -> QCoro::Task<VantroDictionaryDocument> {
                co_await r.replaceFinalText(QStringLiteral("x"));
                // Only there to give the three cases one return type; the test ignores the value.
                co_return VantroDictionaryDocument {};
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(logText(c.stage).toStdString());
        // Every case needs a runtime that has loaded nothing. With a shared one, the dictation in
        // the last case would find a snapshot and never read the store.
        auto localStore = std::make_shared<ScriptedStore>();
        auto localDiagnostics = std::make_shared<RecordingDiagnostics>();
        ProductDictionaryRuntime local(localStore, localDiagnostics);
        // One usable row and three skipped ones: the usable row becomes active, and the event
        // carries the skipped count 3 and schema 1.
        localStore->answerLoad(documentWith({ entry("a", "b") }, 3));
        runUntilFinished(c.load(local));
        EXPECT_EQ(local.entries(), (QList<VantroDictionaryEntry> { entry("a", "b") }));
        EXPECT_EQ(localDiagnostics->events,
            (QList<DictionaryDiagnosticEvent> { { c.stage, Category::partialRowsSkipped, 3, 1 } }));
    }
}

TEST_F(ProductDictionaryRuntimeTest, MapsEveryFailureToItsCategoryAndRethrowsIt)
{
    using StoreKind = DictionaryStoreError::Code;
    const struct {
        const char* label;
        std::exception_ptr error;
        Category category;
        // Filled only for the unsupported schema case, where the 2 in the error must turn up in
        // the event.
        std::optional<qint64> schema;
    } cases[] = {
        { "read", std::make_exception_ptr(DictionaryStoreError(StoreKind::readFailed)), Category::readFailed,
            {} },
        { "directory", std::make_exception_ptr(DictionaryStoreError(StoreKind::directoryCreationFailed)),
            Category::directoryCreationFailed, {} },
        { "write", std::make_exception_ptr(DictionaryStoreError(StoreKind::writeFailed)),
            Category::writeFailed, {} },
        { "schema 2", std::make_exception_ptr(DictionaryMarkdownError::unsupportedSchema(2)),
            Category::unsupportedSchema, 2 },
        { "invalid entry", std::make_exception_ptr(DictionaryMarkdownError::invalidEntry(4)),
            Category::validationFailed, {} },
        { "duplicate", std::make_exception_ptr(DictionaryMarkdownError::duplicateWrong(1)),
            Category::validationFailed, {} },
        { "too many", std::make_exception_ptr(DictionaryMarkdownError::tooManyEntries()),
            Category::validationFailed, {} },
        { "encoding", std::make_exception_ptr(DictionaryMarkdownError::encodingFailed()),
            Category::validationFailed, {} },
        { "oversized", std::make_exception_ptr(DictionaryMarkdownError::oversizedFile()),
            Category::oversizedFile, {} },
        { "utf8", std::make_exception_ptr(DictionaryMarkdownError::invalidUTF8()), Category::invalidUTF8,
            {} },
        { "missing schema", std::make_exception_ptr(DictionaryMarkdownError::missingSchema()),
            Category::missingSchema, {} },
        { "structure", std::make_exception_ptr(DictionaryMarkdownError::invalidStructure()),
            Category::invalidStructure, {} },
        { "anything else", std::make_exception_ptr(std::runtime_error("disk on fire")), Category::unknown,
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture's diagnostics are shared by all cases, so earlier events would otherwise
        // spoil the comparison below.
        diagnostics->events.clear();
        store->saveError = c.error;
        std::exception_ptr failure = failureOf([&] { runUntilFinished(runtime.save({ entry("a", "b") })); });
        ASSERT_TRUE(failure);
        store->ensureError = c.error;
        const std::exception_ptr ensureFailure
            = failureOf([&] { runUntilFinished(runtime.ensureFileExists()); });
        ASSERT_TRUE(ensureFailure);
        // The same error gives the same category from both operations; only the stage differs.
        EXPECT_EQ(diagnostics->events,
            (QList<DictionaryDiagnosticEvent> { { Stage::save, c.category, std::nullopt, c.schema },
                { Stage::openFile, c.category, std::nullopt, c.schema } }));
        // The very error the collaborator threw reaches the caller.
        EXPECT_EQ(failure, c.error);
        // Comparing exception pointers tests identity, so an equal but newly created error would
        // not pass.
        EXPECT_EQ(ensureFailure, c.error);
    }
    // Neither failed saves nor failed attempts to ensure the file mark a snapshot as loaded.
    EXPECT_FALSE(runtime.hasLoadedSnapshot());
}

TEST_F(ProductDictionaryRuntimeTest, AFailedReloadKeepsTheActiveSnapshot)
{
    store->answerLoad(documentWith({ entry("teh", "the") }));
    store->failLoad(DictionaryStoreError(DictionaryStoreError::Code::readFailed));
    EXPECT_EQ(runUntilFinished(runtime.loadForEditing()).entries.size(), 1);

    const std::exception_ptr failure = failureOf([&] { runUntilFinished(runtime.reload()); });
    EXPECT_TRUE(holds(failure, DictionaryStoreError(DictionaryStoreError::Code::readFailed)));
    EXPECT_EQ(diagnostics->events,
        (QList<DictionaryDiagnosticEvent> {
            { Stage::reload, Category::readFailed, std::nullopt, std::nullopt } }));
    // The dictation still uses the entries from the first load. The count of 2 below shows that it
    // does not retry the failed reload.
    EXPECT_EQ(
        runUntilFinished(runtime.replaceFinalText(QStringLiteral("teh cat"))), QStringLiteral("the cat"));
    EXPECT_EQ(store->loadCount, 2);
}

TEST_F(ProductDictionaryRuntimeTest, SavesTakeEffectAtOnceAndFailedSavesChangeNothing)
{
    store->answerLoad(documentWith({ entry("teh", "the") }));
    runUntilFinished(runtime.loadForEditing());

    store->saveError = std::make_exception_ptr(DictionaryMarkdownError::invalidEntry(1));
    const std::exception_ptr failure = failureOf([&] {
        runUntilFinished(runtime.save({ entry("a", "b"), entry("c", "c") }));
    });
    EXPECT_TRUE(holds(failure, DictionaryMarkdownError::invalidEntry(1)));
    EXPECT_EQ(diagnostics->events,
        (QList<DictionaryDiagnosticEvent> {
            { Stage::save, Category::validationFailed, std::nullopt, std::nullopt } }));
    // The rejected list was not installed, so the loaded entry still applies.
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("teh"))), QStringLiteral("the"));

    // The second entry is disabled: it is kept in the list but must not replace text.
    const QList<VantroDictionaryEntry> saved { entry("因该", "应该"), entry("x", "y", false) };
    EXPECT_EQ(runUntilFinished(runtime.save(saved)), documentWith(saved));
    EXPECT_EQ(runtime.entries(), saved);
    // A save replaces the whole list instead of merging. The new entry applies, "teh" is no longer
    // corrected, and the disabled "x" stays as it is.
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("因该 teh x"))),
        QStringLiteral("应该 teh x"));
    EXPECT_EQ(store->loadCount, 1);
    // The single event is from the failed save; the successful one records nothing.
    EXPECT_EQ(diagnostics->events.size(), 1);
}

// Saved entries serve as the snapshot directly, so the dictation that follows has no reason to
// read the store.
TEST_F(ProductDictionaryRuntimeTest, ASaveAloneMarksTheSnapshotLoaded)
{
    runUntilFinished(runtime.save({ entry("a", "b") }));
    EXPECT_TRUE(runtime.hasLoadedSnapshot());
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("a"))), QStringLiteral("b"));
    EXPECT_EQ(store->loadCount, 0);
}

TEST_F(ProductDictionaryRuntimeTest, AnOlderLoadThatFinishesLastDoesNotReplaceNewerEntries)
{
    Gate older;
    Gate newer;
    store->answerLoad(documentWith({ entry("old", "1") }), &older);
    store->answerLoad(documentWith({ entry("new", "2") }), &newer);

    // QCoro tasks start running when called, so this dictation takes the first queued answer and
    // the reload takes the second. Both are parked at their gates before the checks below.
    QCoro::Task<QString> first = runtime.replaceFinalText(QStringLiteral("old new"));
    QCoro::Task<VantroDictionaryDocument> second = runtime.reload();
    ASSERT_EQ(older.waitingCount(), 1u);
    ASSERT_EQ(newer.waitingCount(), 1u);

    newer.open();
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(
        runUntilFinished(std::move(second)).entries, (QList<VantroDictionaryEntry> { entry("new", "2") }));
    EXPECT_EQ(runtime.entries(), (QList<VantroDictionaryEntry> { entry("new", "2") }));

    // The older load now ends after the newer one and its entries are dropped. The dictation
    // continues with the active entries, so "old new" becomes "old 2" rather than "1 new".
    older.open();
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(runUntilFinished(std::move(first)), QStringLiteral("old 2"));
    EXPECT_EQ(runtime.entries(), (QList<VantroDictionaryEntry> { entry("new", "2") }));
    EXPECT_EQ(runUntilFinished(runtime.replaceFinalText(QStringLiteral("old new"))), QStringLiteral("old 2"));
}

TEST_F(ProductDictionaryRuntimeTest, LoadsThatFinishInOrderInstallEachInTurn)
{
    Gate first;
    Gate second;
    store->answerLoad(documentWith({ entry("one", "1") }), &first);
    store->answerLoad(documentWith({ entry("two", "2") }), &second);
    QCoro::Task<VantroDictionaryDocument> load = runtime.loadForEditing();
    QCoro::Task<VantroDictionaryDocument> reload = runtime.reload();

    // The reload has already started but not finished, and the earlier load is still installed.
    // Only a newer result that is already in place blocks an older one.
    first.open();
    EXPECT_EQ(runtime.entries(), (QList<VantroDictionaryEntry> { entry("one", "1") }));
    second.open();
    EXPECT_EQ(runtime.entries(), (QList<VantroDictionaryEntry> { entry("two", "2") }));
    EXPECT_TRUE(load.isReady() && reload.isReady());
}

// The load begins first and ends last, with a save completing in between. Saves therefore take
// part in the same ordering as loads.
TEST_F(ProductDictionaryRuntimeTest, ALoadStartedBeforeASaveCannotUndoIt)
{
    Gate slowRead;
    store->answerLoad(documentWith({ entry("stale", "x") }), &slowRead);
    QCoro::Task<VantroDictionaryDocument> load = runtime.loadForEditing();
    const QList<VantroDictionaryEntry> saved { entry("fresh", "y") };
    EXPECT_EQ(runUntilFinished(runtime.save(saved)).entries, saved);

    slowRead.open();
    // The outdated load still completes; it just leaves the saved entries in place.
    ASSERT_TRUE(load.isReady());
    EXPECT_EQ(runtime.entries(), saved);
    // A dictation waiting meanwhile uses whatever snapshot is active.
    EXPECT_EQ(
        runUntilFinished(runtime.replaceFinalText(QStringLiteral("fresh stale"))), QStringLiteral("y stale"));
}

// Creating or finding the file is separate from reading it, so a later dictation would still have
// to load. Success records no event.
TEST_F(ProductDictionaryRuntimeTest, EnsuringTheFileNeverTouchesTheSnapshot)
{
    EXPECT_EQ(runUntilFinished(runtime.ensureFileExists()), store->fileURL());
    EXPECT_FALSE(runtime.hasLoadedSnapshot());
    EXPECT_EQ(store->loadCount, 0);
    EXPECT_TRUE(diagnostics->events.isEmpty());
}

} // namespace
} // namespace vantro
