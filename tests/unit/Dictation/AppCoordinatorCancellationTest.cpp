/*
 * Checks that cancelling a dictation ends in idle from six points where a start or a stop can be
 * suspended, and that late answers then change nothing. The parameterised test holds one operation
 * at a Gate, cancels, opens the gate, and compares slices of the shared call log taken between
 * those steps. Three further tests hold the capture's own cancel instead, so the engine can be
 * observed, pressed, cancelled again or destroyed while its teardown is unfinished. The last two
 * need no gate: one covers a cancel that is refused, the other termination.
 */
#include "AppCoordinatorFixture.h"
#include "EngineSuspensionPoint.h"

namespace vantro::test {
namespace {

struct CancelCase {
    const char* name;
    HeldAt point;
    // Log entries expected between the call to cancel and its return, compared in order. They grow
    // with what had been opened: none at targetCapture, capture and target at sessionFactory, the
    // client as well from captureStart on.
    std::vector<std::string> cancelCalls;
    // What the operation held does once let through: nothing but give back what it got.
    std::vector<std::string> releaseCalls = {};
};

class AppCoordinatorCancelWhileSuspendedTest : public AppCoordinatorFixture,
                                               public ::testing::WithParamInterface<CancelCase> { };

TEST_P(AppCoordinatorCancelWhileSuspendedTest, EndsIdleAndNothingHappensAfterwards)
{
    const CancelCase& c = GetParam();
    Gate gate;
    holdAt(c.point, gate, captureOptions, clientOptions, sessionGate, nullptr, target.get());
    makeEngine();
    // The finish is reached only by a second toggle, so this case must already be listening. In
    // the others the first toggle itself runs into the gate.
    if (c.point == HeldAt::finishResult)
        startListening();
    QCoro::Task<> command = engine->toggle();
    // Cancelling before the operation is parked would exercise an earlier stage than the row
    // names, so go on only once one waiter is at the gate.
    ASSERT_TRUE(runUntil([&] { return gate.waitingCount() == 1; }));

    const std::size_t beforeCancel = log->size();
    EXPECT_TRUE(run(engine->cancel()));
    EXPECT_EQ(engine->state(), DictationState::idle());
    EXPECT_EQ(log->since(beforeCancel), c.cancelCalls);

    const std::size_t afterCancel = log->size();
    // Both snapshots must precede the opening of the gate: what is logged or published after them
    // comes from the resumed operation.
    const std::size_t publishedAfterCancel = published.size();
    gate.open();
    run(std::move(command));
    // One more turn lets work still queued behind the command run before its absence is asserted.
    runOneTurn();
    EXPECT_EQ(log->since(afterCancel), c.releaseCalls);
    EXPECT_EQ(published.size(), publishedAfterCancel);
    EXPECT_TRUE(recorder->incidents.empty());
    EXPECT_EQ(engine->state(), DictationState::idle());
    const auto fields = engine->sessionFieldsForTesting();
    EXPECT_FALSE(fields.sessionIdentifier || fields.capture || fields.client || fields.target
        || fields.pumpTask || fields.maximumDurationTask || fields.cancellationTask);
    EXPECT_EQ(engine->audioLevel(), std::nullopt);
    EXPECT_EQ(engine->completionTextOptimizationFallbackReason(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(SuspensionPoints, AppCoordinatorCancelWhileSuspendedTest,
    ::testing::Values(
        // Cancelled while the target's application is asked where its focus is: no recording
        // starts once the answer comes, and the target it names is discarded.
        CancelCase { "targetCapture", HeldAt::targetCapture, {}, { "target.discard" } },
        CancelCase { "preflight", HeldAt::preflight, { "capture.cancel", "target.discard" } },
        CancelCase { "sessionFactory", HeldAt::sessionFactory, { "capture.cancel", "target.discard" } },
        CancelCase {
            "captureStart", HeldAt::captureStart, { "capture.cancel", "client.cancel", "target.discard" } },
        CancelCase {
            "clientStart", HeldAt::clientStart, { "capture.cancel", "client.cancel", "target.discard" } },
        CancelCase {
            "finishResult", HeldAt::finishResult, { "capture.cancel", "client.cancel", "target.discard" } }),
    [](const auto& info) { return std::string(info.param.name); });

class AppCoordinatorCancellationTest : public AppCoordinatorFixture { };

TEST_F(AppCoordinatorCancellationTest, ConcurrentCancelsShareOneRequest)
{
    Gate cancelling;
    captureOptions.cancelGate = &cancelling;
    makeEngine();
    startListening();
    const quint64 generation = engine->sessionFieldsForTesting().lifecycleGeneration;
    auto first = engine->cancel();
    auto second = engine->cancel();
    ASSERT_TRUE(runUntil([&] { return cancelling.waitingCount() == 1; }));
    EXPECT_TRUE(engine->sessionFieldsForTesting().cancellationTask);
    cancelling.open();
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_EQ(log->count("capture.cancel"), 1u);
    // Two cancels raise the generation by one, not two. Together with the single capture.cancel
    // this shows that the second call joined the first.
    EXPECT_EQ(engine->sessionFieldsForTesting().lifecycleGeneration, generation + 1);
    EXPECT_FALSE(engine->sessionFieldsForTesting().cancellationTask);
}

// The engine may go while a cancel it was asked for still waits for the capture: both
// callers' commands end without touching it, and the collaborators are still told in order.
TEST_F(AppCoordinatorCancellationTest, DestroyingTheEngineDuringACancelEndsItsCallersCleanly)
{
    Gate cancelling;
    captureOptions.cancelGate = &cancelling;
    makeEngine();
    startListening();
    auto first = engine->cancel();
    auto second = engine->cancel();
    ASSERT_TRUE(runUntil([&] { return cancelling.waitingCount() == 1; }));
    // The capture's cancel is already waiting at the gate here, so the slice compared at the end
    // starts with the client.
    const std::size_t beforeDestruction = log->size();

    engine.reset();
    cancelling.open();
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_EQ(
        log->since(beforeDestruction), (std::vector<std::string> { "client.cancel", "target.discard" }));
}

TEST_F(AppCoordinatorCancellationTest, PressDuringACancellationStartsNothing)
{
    Gate cancelling;
    captureOptions.cancelGate = &cancelling;
    makeEngine();
    startListening();
    auto cancel = engine->cancel();
    ASSERT_TRUE(runUntil([&] { return cancelling.waitingCount() == 1; }));
    // Idle shows before the capture has finished closing, so the state alone does not tell that a
    // press must still be ignored.
    ASSERT_EQ(engine->state(), DictationState::idle());
    const auto publishedBefore = published.size();
    run(engine->toggle());
    EXPECT_EQ(published.size(), publishedBefore);
    EXPECT_EQ(captures.size(), 1u);
    cancelling.open();
    EXPECT_TRUE(run(std::move(cancel)));
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::listening({}));
}

TEST_F(AppCoordinatorCancellationTest, CancelAfterTheTextExistsIsRefused)
{
    // A failed insertion leaves the dictation in resultFallback, with its text finished but not
    // inserted.
    target->insertResults = { false };
    makeEngine();
    EXPECT_FALSE(run(engine->cancel())); // idle: nothing runs
    startListening();
    run(engine->toggle());
    ASSERT_EQ(engine->state().kind(), DictationState::Kind::resultFallback);
    EXPECT_FALSE(run(engine->cancel()));
    EXPECT_EQ(engine->state().kind(), DictationState::Kind::resultFallback);
    EXPECT_EQ(log->count("capture.cancel"), 0u);
}

TEST_F(AppCoordinatorCancellationTest, TerminationCancelsAnActiveDictationAndIgnoresIdle)
{
    makeEngine();
    const auto publishedBefore = published.size();
    run(engine->terminate());
    // Terminating while idle must not publish even a repeated idle state.
    EXPECT_EQ(published.size(), publishedBefore);
    startListening();
    run(engine->terminate());
    EXPECT_EQ(engine->state(), DictationState::idle());
    EXPECT_EQ(log->count("capture.cancel"), 1u);
    EXPECT_EQ(log->count("client.cancel"), 1u);
}

} // namespace
} // namespace vantro::test
