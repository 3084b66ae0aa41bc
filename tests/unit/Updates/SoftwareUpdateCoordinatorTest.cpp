/*
 * Drives the coordinator through the life of an update: offer, download, ready, installing,
 * failure and renewed check. The updater's side reports through calls that carry handlers, the
 * user's side acts through methods without arguments, and the tests compare the phase with the
 * handlers that ran. Two rules run through the tests: a handler answers at most once, and a
 * required update can't be put aside. Installing, quitting and relaunching wait while dictation is
 * busy and resume when updateDictationState() reports an idle state.
 */
#include "Updates/SoftwareUpdateCoordinator.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace vantro {
namespace {

using Kind = SoftwareUpdatePhase::Kind;

// Both kinds share build 210 and differ in the requirement, so a phase can be compared with one
// built from a fresh item.
SoftwareUpdateItem item(bool required, QString version = QStringLiteral("2.1"))
{
    SoftwareUpdateItem value;
    value.version = version;
    value.build = QStringLiteral("210");
    value.requirement
        = required ? SoftwareUpdateRequirement::required(210) : SoftwareUpdateRequirement::regular();
    return value;
}

// A coordinator whose collaborators and every handler it is given record their calls.
struct CoordinatorFixture : ::testing::Test {
    int retries = 0;
    int terminations = 0;
    // This is the state the coordinator asks for when it has to decide at once. Changing it
    // announces nothing; waiting work resumes only through updateDictationState().
    DictationState live = DictationState::idle();
    // Runs while the fixture is still being built, so make() may rely only on the members declared
    // above this one.
    std::unique_ptr<SoftwareUpdateCoordinator> coordinator = make();
    std::vector<QString> calls;

    // Tests also use this to start again with a fresh coordinator. The counters and recorded calls
    // live in the fixture and carry over unless a test resets them.
    std::unique_ptr<SoftwareUpdateCoordinator> make()
    {
        return std::make_unique<SoftwareUpdateCoordinator>(
            [this] { ++retries; }, [this] { ++terminations; }, [this] { return live; });
    }

    SoftwareUpdateCoordinator::ChoiceHandler choice(QString name)
    {
        return [this, name](SoftwareUpdateChoice c) {
            // Indexed by the numeric value of the choice, so the order must match the enum.
            static const char* names[] = { "install", "skip", "dismiss" };
            calls.push_back(name + u':' + QLatin1String(names[static_cast<int>(c)]));
        };
    }
    SoftwareUpdateCoordinator::Action action(QString name)
    {
        return [this, name] { calls.push_back(name); };
    }

    void offer(bool required) { coordinator->present(item(required), choice(QStringLiteral("choice"))); }
    // Leaves three handlers handed over, "choice", "cancel" and "installReply", so a test can see
    // that only the right one is called.
    void toReady(bool required)
    {
        offer(required);
        coordinator->downloadDidStart(action(QStringLiteral("cancel")));
        coordinator->readyToInstall(choice(QStringLiteral("installReply")));
    }
    void toFailed(bool required)
    {
        offer(required);
        coordinator->failed(SoftwareUpdateFailure::download, action(QStringLiteral("ack")));
    }
    // Valid only while there is a phase; tests that expect none look at phase() itself.
    Kind kind() const { return coordinator->phase()->kind; }
};

TEST_F(CoordinatorFixture, FreshCoordinatorShowsNothingAndIgnoresTheUsersActions)
{
    EXPECT_FALSE(coordinator->phase());
    EXPECT_EQ(coordinator->downloadedBytes(), 0u);
    EXPECT_FALSE(coordinator->blocksNewDictation());
    coordinator->install();
    coordinator->skipVersion();
    coordinator->close();
    coordinator->installAndRestart();
    coordinator->retry();
    coordinator->quitWhenIdle();
    EXPECT_FALSE(coordinator->phase());
    // Neither counter can go down, so a sum of 0 means that both are 0.
    EXPECT_EQ(retries + terminations, 0);
}

TEST_F(CoordinatorFixture, UpdaterReportsWithoutAPhaseChangeNothingAndFailuresAreAcknowledgedAtOnce)
{
    coordinator->downloadDidStart(action(QStringLiteral("cancel")));
    coordinator->downloadDidProgress(5, 10);
    coordinator->updateReleaseNotes({ QStringLiteral("x") });
    coordinator->readyToInstall(choice(QStringLiteral("installReply")));
    coordinator->markInstalling();
    EXPECT_FALSE(coordinator->phase());
    // With no phase there is no failure to show and no later close, so the acknowledgement has to
    // run at once or it would be lost.
    coordinator->failed(SoftwareUpdateFailure::metadata, action(QStringLiteral("ack")));
    EXPECT_FALSE(coordinator->phase());
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("ack") });
}

// Blocking follows the requirement of the item, which travels through every phase shown here, and
// not the kind of phase. The empty handlers show that the phases advance without them.
TEST_F(CoordinatorFixture, RequiredItemBlocksInEveryCaseUntilCleared)
{
    offer(true);
    EXPECT_TRUE(coordinator->blocksNewDictation());
    coordinator->downloadDidStart({});
    EXPECT_TRUE(coordinator->blocksNewDictation());
    coordinator->readyToInstall({});
    EXPECT_TRUE(coordinator->blocksNewDictation());
    coordinator->markInstalling();
    EXPECT_TRUE(coordinator->blocksNewDictation());
    coordinator->failed(SoftwareUpdateFailure::installation, {});
    EXPECT_TRUE(coordinator->blocksNewDictation());
    coordinator->dismiss();
    EXPECT_FALSE(coordinator->blocksNewDictation());
    offer(false);
    EXPECT_FALSE(coordinator->blocksNewDictation());
}

TEST_F(CoordinatorFixture, DownloadProgressIsClampedAndOnlyCountsWhileDownloading)
{
    offer(false);
    coordinator->downloadDidProgress(5, 10);
    EXPECT_EQ(kind(), Kind::available);
    EXPECT_EQ(coordinator->downloadedBytes(), 0u);

    coordinator->downloadDidStart(action(QStringLiteral("cancel")));
    struct Step {
        std::uint64_t received, expected;
        double progress;
    };
    // An expected size of 0 gives progress 0 instead of a division, 25 of 100 gives 0.25, and 300
    // of 100 is held at 1.0. The byte count itself is not clamped and stays 300.
    for (const Step& step : { Step { 50, 0, 0.0 }, Step { 25, 100, 0.25 }, Step { 300, 100, 1.0 } }) {
        coordinator->downloadDidProgress(step.received, step.expected);
        EXPECT_EQ(coordinator->downloadedBytes(), step.received);
        EXPECT_EQ(*coordinator->phase(), SoftwareUpdatePhase::downloading(item(false), step.progress));
    }
    coordinator->readyToInstall({});
    // A late report from the finished download must neither pull the phase back nor overwrite the
    // 300 bytes.
    coordinator->downloadDidProgress(1, 2);
    EXPECT_EQ(kind(), Kind::ready);
    EXPECT_EQ(coordinator->downloadedBytes(), 300u);
}

TEST_F(CoordinatorFixture, BytesArePublishedBeforeThePhaseAndEveryAssignmentIsPublished)
{
    std::vector<QString> order;
    QObject::connect(
        coordinator.get(), &SoftwareUpdateCoordinator::phaseChanged, [&] { order.push_back("phase"); });
    QObject::connect(coordinator.get(), &SoftwareUpdateCoordinator::downloadedBytesChanged,
        [&] { order.push_back("bytes"); });
    offer(false);
    coordinator->downloadDidStart({});
    coordinator->downloadDidProgress(0, 0);
    coordinator->downloadDidProgress(0, 0);
    // Four calls give four pairs, even though the last one changes no value. Bytes come first so
    // that a listener woken by the phase already reads the matching count.
    EXPECT_EQ(order,
        (std::vector<QString> { "bytes", "phase", "bytes", "phase", "bytes", "phase", "bytes", "phase" }));
    order.clear();
    coordinator->dismiss();
    // Clearing runs the other way round: the phase goes before the bytes are reset.
    EXPECT_EQ(order, (std::vector<QString> { "phase", "bytes" }));
}

TEST_F(CoordinatorFixture, ReleaseNotesReplaceOnlyTheItemsNotes)
{
    offer(false);
    coordinator->downloadDidStart({});
    coordinator->downloadDidProgress(1, 4);
    coordinator->updateReleaseNotes({ QStringLiteral("New") });
    SoftwareUpdateItem expected = item(false);
    expected.releaseNotes = { QStringLiteral("New") };
    // The phase is still downloading at 1 of 4 bytes, so new notes do not disturb the progress.
    EXPECT_EQ(*coordinator->phase(), SoftwareUpdatePhase::downloading(expected, 0.25));
}

// Each row brings the coordinator to a phase and performs one action, first for a regular item and
// then for a required one. The regular item calls the listed handler and leaves the screen; the
// required one calls nothing and stays.
TEST_F(CoordinatorFixture, RegularOnlyActionsAreRefusedForARequiredItem)
{
    struct Case {
        const char* name;
        void (CoordinatorFixture::*arrange)(bool);
        void (SoftwareUpdateCoordinator::*act)();
        std::vector<QString> regularCalls;
    };
    const Case cases[] = {
        { "skip", &CoordinatorFixture::offer, &SoftwareUpdateCoordinator::skipVersion, { "choice:skip" } },
        { "close available", &CoordinatorFixture::offer, &SoftwareUpdateCoordinator::close,
            { "choice:dismiss" } },
        { "install later", &CoordinatorFixture::toReady, &SoftwareUpdateCoordinator::installLater,
            { "installReply:dismiss" } },
        { "close ready", &CoordinatorFixture::toReady, &SoftwareUpdateCoordinator::close,
            { "installReply:dismiss" } },
        { "close failed", &CoordinatorFixture::toFailed, &SoftwareUpdateCoordinator::close, { "ack" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool required : { false, true }) {
            // A new coordinator for each run keeps handlers from the previous run from answering
            // in this one.
            coordinator = make();
            calls.clear();
            (this->*c.arrange)(required);
            ((*coordinator).*c.act)();
            EXPECT_EQ(calls, required ? std::vector<QString> {} : c.regularCalls);
            // The phase must be gone for a regular item and still there for a required one, hence
            // the comparison with the flag itself.
            EXPECT_EQ(coordinator->phase().has_value(), required);
        }
    }
}

TEST_F(CoordinatorFixture, CancelDownloadCallsTheCancellationOnceForARegularItem)
{
    offer(false);
    coordinator->downloadDidStart(action(QStringLiteral("cancel")));
    coordinator->cancelDownload();
    // The first call used up the handler and cleared the phase, so a repeated press finds nothing
    // to cancel.
    coordinator->cancelDownload();
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("cancel") });
    EXPECT_FALSE(coordinator->phase());
}

TEST_F(CoordinatorFixture, InstallAnswersTheOfferOnceAndLeavesThePhase)
{
    for (bool required : { false, true }) {
        coordinator = make();
        calls.clear();
        offer(required);
        coordinator->install();
        // The offer's handler was used up by the first call. The phase remains available until the
        // updater reports the start of a download, so a second press is possible and must not
        // answer again.
        coordinator->install();
        EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("choice:install") });
        EXPECT_EQ(kind(), Kind::available);
    }
}

TEST_F(CoordinatorFixture, CloseWithoutAChoiceHandlerStillClearsButSkipDoesNothing)
{
    offer(false);
    // Installing uses up the choice handler but keeps the phase, which leaves an offer that can no
    // longer be answered. Skipping needs the handler and does nothing; closing still clears the
    // screen.
    coordinator->install();
    calls.clear();
    coordinator->skipVersion();
    EXPECT_TRUE(coordinator->phase());
    coordinator->close();
    EXPECT_FALSE(coordinator->phase());
    EXPECT_TRUE(calls.empty());
}

TEST_F(CoordinatorFixture, InstallAndRestartWaitsForIdleDictation)
{
    toReady(false);
    live = DictationState::listening({});
    coordinator->installAndRestart();
    // A second press while waiting must not lead to a second answer later.
    coordinator->installAndRestart();
    EXPECT_EQ(kind(), Kind::ready);
    EXPECT_TRUE(calls.empty());
    coordinator->updateDictationState(DictationState::listening({}));
    coordinator->updateDictationState(DictationState::organizing());
    EXPECT_TRUE(calls.empty());
    // Completed counts as idle, so the waiting install goes ahead. The fixture's own state still
    // says listening, which shows that the reported state decides here.
    coordinator->updateDictationState(DictationState::completed());
    EXPECT_EQ(kind(), Kind::installing);
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("installReply:install") });
    coordinator->updateDictationState(DictationState::idle());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CoordinatorFixture, InstallAndRestartWhileIdlePublishesInstallingBeforeAnswering)
{
    toReady(true);
    Kind seenByHandler = Kind::ready;
    // Replaces the reply from toReady() with one that looks at the phase from inside the call. The
    // variable starts as ready, so a reply that never ran would fail the test too.
    coordinator->readyToInstall([&](SoftwareUpdateChoice) { seenByHandler = kind(); });
    coordinator->installAndRestart();
    EXPECT_EQ(seenByHandler, Kind::installing);
}

TEST_F(CoordinatorFixture, AFailureAbandonsADeferredInstallAndRetryAsksForANewCheck)
{
    toReady(false);
    live = DictationState::listening({});
    coordinator->installAndRestart();
    coordinator->failed(SoftwareUpdateFailure::installation, action(QStringLiteral("ack")));
    // Dictation is idle now, but the failure has already dropped the waiting install, so the
    // install reply stays uncalled. The failure's own acknowledgement is held until the user
    // retries.
    coordinator->updateDictationState(DictationState::idle());
    EXPECT_EQ(kind(), Kind::failed);
    EXPECT_TRUE(calls.empty());
    coordinator->retry();
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("ack") });
    EXPECT_FALSE(coordinator->phase());
    EXPECT_EQ(retries, 1);
}

TEST_F(CoordinatorFixture, QuitForARequiredUpdateRunsAtOnceOrAtTheNextIdleStateOnly)
{
    offer(false);
    // Quitting is offered for required updates only, so the request is ignored although dictation
    // is idle.
    coordinator->quitWhenIdle();
    EXPECT_EQ(terminations, 0);

    offer(true);
    coordinator->quitWhenIdle();
    EXPECT_EQ(terminations, 1);

    live = DictationState::starting();
    coordinator->quitWhenIdle();
    // Two requests while dictation is starting leave a single wait, which raises the count from 1
    // to 2 and no further.
    coordinator->quitWhenIdle();
    EXPECT_EQ(terminations, 1);
    // A failed dictation is over as well, so it counts as idle.
    coordinator->updateDictationState(DictationState::failed(DictationFailure::captureUnavailable));
    EXPECT_EQ(terminations, 2);
    coordinator->updateDictationState(DictationState::idle());
    EXPECT_EQ(terminations, 2);
}

TEST_F(CoordinatorFixture, ANewOfferDropsEverythingTheOldOneHeld)
{
    offer(true);
    live = DictationState::listening({});
    coordinator->quitWhenIdle();
    coordinator->downloadDidStart(action(QStringLiteral("cancel")));
    coordinator->readyToInstall(choice(QStringLiteral("installReply")));
    // At this point the old offer still holds a waiting quit, a cancel handler and an install
    // reply. They are dropped without being called, so the idle state below sets nothing off.
    coordinator->present(item(false, QStringLiteral("2.2")), choice(QStringLiteral("second")));
    coordinator->updateDictationState(DictationState::idle());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(coordinator->phase()->item.version, QStringLiteral("2.2"));
}

TEST_F(CoordinatorFixture, RelaunchIsPostponedWhileBusyAndTheFirstContinuationRunsOnce)
{
    // False tells the updater to go on by itself: the continuation is not kept, and "idle
    // relaunch" does not turn up among the calls.
    EXPECT_FALSE(coordinator->postponeRelaunchIfNeeded(action(QStringLiteral("idle relaunch"))));
    live = DictationState::inserting(QStringLiteral("text"));
    EXPECT_TRUE(coordinator->postponeRelaunchIfNeeded(action(QStringLiteral("first"))));
    EXPECT_TRUE(coordinator->postponeRelaunchIfNeeded(action(QStringLiteral("second"))));
    // A result fallback still counts as busy, so the relaunch goes on waiting; the unavailable
    // state after it is the one that releases it.
    coordinator->updateDictationState(DictationState::resultFallback(QStringLiteral("text")));
    EXPECT_TRUE(calls.empty());
    coordinator->updateDictationState(DictationState::unavailable(DictationAvailability::sessionExpired));
    coordinator->updateDictationState(DictationState::idle());
    EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("first") });
}

// Retry on a required update's failure keeps it on screen while the updater looks again, and
// whatever the new check finds ends on screen too: dictation is never blocked with no window
// saying why, and a press meanwhile is answered by bringing the window forward.
TEST_F(CoordinatorFixture, ARetriedRequiredUpdateIsNeverBlockingOutOfSight)
{
    struct Case {
        const char* name;
        // Plays the updater's part by reporting the outcome of the renewed check.
        std::function<void(SoftwareUpdateCoordinator&)> recheckFinds;
        std::optional<SoftwareUpdatePhase> shown;
        bool blocks;
    };
    const Case cases[] = {
        { "the check fails",
            [](SoftwareUpdateCoordinator& c) { c.failed(SoftwareUpdateFailure::metadata, [] {}); },
            SoftwareUpdatePhase::failed(item(true), SoftwareUpdateFailure::metadata), true },
        { "nothing newer", [](SoftwareUpdateCoordinator& c) { c.updateNotFound(); }, std::nullopt, false },
        { "the same update",
            [](SoftwareUpdateCoordinator& c) { c.present(item(true), [](SoftwareUpdateChoice) {}); },
            SoftwareUpdatePhase::available(item(true)), true },
        { "a newer required update",
            [](SoftwareUpdateCoordinator& c) {
                c.present(item(true, QStringLiteral("2.2")), [](SoftwareUpdateChoice) {});
            },
            SoftwareUpdatePhase::available(item(true, QStringLiteral("2.2"))), true },
        { "a newer regular update",
            [](SoftwareUpdateCoordinator& c) {
                c.present(item(false, QStringLiteral("2.2")), [](SoftwareUpdateChoice) {});
            },
            SoftwareUpdatePhase::available(item(false, QStringLiteral("2.2"))), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coordinator = make();
        calls.clear();
        retries = 0;
        // Bound to this round's coordinator, so it has to be created after make() and its count
        // starts at 0 in each round.
        QSignalSpy answers(coordinator.get(), &SoftwareUpdateCoordinator::attentionRequested);
        toFailed(true);

        coordinator->retry();
        EXPECT_EQ(calls, std::vector<QString> { QStringLiteral("ack") });
        EXPECT_EQ(retries, 1);
        ASSERT_TRUE(coordinator->phase());
        // Unlike a regular item, the required one stays in view as checking after its
        // acknowledgement has run.
        EXPECT_EQ(*coordinator->phase(), SoftwareUpdatePhase::checking(item(true)));
        EXPECT_TRUE(coordinator->blocksNewDictation());
        EXPECT_EQ(coordinator->downloadedBytes(), 0u);
        coordinator->newDictationRefused();
        EXPECT_EQ(answers.count(), 1) << "a press during the check is answered";

        c.recheckFinds(*coordinator);
        EXPECT_EQ(coordinator->phase(), c.shown);
        EXPECT_EQ(coordinator->blocksNewDictation(), c.blocks);
        // Reads as "if blocked, then something is shown".
        EXPECT_TRUE(!coordinator->blocksNewDictation() || coordinator->phase()) << "blocked out of sight";
        coordinator->newDictationRefused();
        // The press during the check already counted 1. A second answer is added only if the
        // outcome still blocks dictation.
        EXPECT_EQ(answers.count(), c.blocks ? 2 : 1) << "only a block is answered";
    }

    // A failed check shows Retry again, and Retry starts another check.
    coordinator = make();
    // The recorded calls are not cleared here, so only the last entry is compared further down.
    retries = 0;
    toFailed(true);
    coordinator->retry();
    coordinator->failed(SoftwareUpdateFailure::download, action(QStringLiteral("second ack")));
    coordinator->retry();
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(coordinator->phase()->kind, Kind::checking);
    EXPECT_EQ(calls.back(), QStringLiteral("second ack"));

    // While a required update is checked again, only quitting is offered, and it works.
    coordinator->skipVersion();
    coordinator->close();
    coordinator->install();
    EXPECT_EQ(coordinator->phase()->kind, Kind::checking);
    coordinator->quitWhenIdle();
    EXPECT_EQ(terminations, 1);

    // A regular update's Retry closes the window and blocks nothing; nothing found shows nothing.
    coordinator = make();
    toFailed(false);
    coordinator->retry();
    EXPECT_FALSE(coordinator->phase());
    EXPECT_FALSE(coordinator->blocksNewDictation());
    coordinator->updateNotFound();
    coordinator->newDictationRefused();
    EXPECT_FALSE(coordinator->phase());
}

// Everything that waits for dictation uses this split. Failed and unavailable count as idle,
// because no recording or insertion is under way; a result fallback does not, although it comes
// after the insertion.
TEST_F(CoordinatorFixture, IdleTestSortsEveryDictationState)
{
    const std::pair<DictationState, bool> cases[] = {
        { DictationState::idle(), true },
        { DictationState::completed(), true },
        { DictationState::failed(DictationFailure::captureUnavailable), true },
        { DictationState::unavailable(DictationAvailability::sessionExpired), true },
        { DictationState::starting(), false },
        { DictationState::listening({}), false },
        { DictationState::finalizing({}), false },
        { DictationState::organizing(), false },
        { DictationState::inserting(QStringLiteral("x")), false },
        { DictationState::resultFallback(QStringLiteral("x")), false },
    };
    for (const auto& [state, idle] : cases) {
        SCOPED_TRACE(debugName(state.kind()));
        EXPECT_EQ(SoftwareUpdateCoordinator::isIdle(state), idle);
    }
}

} // namespace
} // namespace vantro
