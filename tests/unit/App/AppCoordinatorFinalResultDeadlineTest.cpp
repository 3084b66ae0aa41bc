/*
 * Checks what becomes of a dictation when the service goes quiet after the recording was stopped.
 * Each case stops a running dictation while the client's finish waits at a closed gate, then moves
 * the fake clock either to the moment of the answer or to the final result deadline. The end state
 * and the logged calls show whether the text was inserted or the session torn down. The clock then
 * moves on once more, to show that the outcome stays as it is.
 */
#include "AppCoordinatorFixture.h"

#include <optional>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

struct DeadlineCase {
    const char* name;
    DictationMode mode;
    // The service announced that it refines the text before it went quiet.
    bool organizing;
    // When the service answers after the end of the audio was announced; never if absent.
    std::optional<std::chrono::milliseconds> answerAfter;
    DictationState expectedState;
};

class AppCoordinatorFinalResultDeadlineTest : public AppCoordinatorFixture,
                                              public ::testing::WithParamInterface<DeadlineCase> { };

TEST_P(AppCoordinatorFinalResultDeadlineTest, ServiceSilentAfterTheStopFailsTheDictationAtTheDeadline)
{
    const DeadlineCase& c = GetParam();
    Gate answer;
    // Has to be set before the dictation starts, because the client is given these options when it
    // is built.
    clientOptions.finishGate = &answer;
    makeEngine(c.mode);
    startListening();
    run(client().reportPartial(QStringLiteral("what was said so far")));

    // The second toggle stops the dictation. Its task is kept instead of being run to the end,
    // because it cannot finish while the gate is closed.
    QCoro::Task<> stopping = engine->toggle();
    // One waiter at the gate means that the stop has reached the client's finish, so the clock may
    // move from here on.
    ASSERT_TRUE(runUntil([&] { return answer.waitingCount() == 1; }));
    if (c.organizing) {
        run(client().reportOrganizing());
        ASSERT_EQ(engine->state(), DictationState::organizing());
    }
    const DictationState waiting = engine->state();

    if (c.answerAfter) {
        clock.advance(*c.answerAfter);
        answer.open();
    } else {
        // One moment before the deadline nothing has changed yet.
        clock.advance(AppCoordinator::finalResultTimeout - 1ms);
        runOneTurn();
        EXPECT_EQ(engine->state(), waiting);
        EXPECT_EQ(log->count("client.cancel"), 0u);
        // Brings the total to exactly finalResultTimeout, so the failure is due at the deadline
        // itself and not some time after it.
        clock.advance(1ms);
    }
    // The task can end by now, either because the gate was opened or because the deadline has
    // passed.
    run(std::move(stopping));
    ASSERT_TRUE(runUntil([&] { return engine->state() == c.expectedState; }));

    // A later tick of the clock changes nothing.
    clock.advance(AppCoordinator::finalResultTimeout);
    runOneTurn();
    EXPECT_EQ(engine->state(), c.expectedState);
    if (c.answerAfter) {
        EXPECT_EQ(log->count("client.cancel"), 0u);
        EXPECT_EQ(target->insertions.size(), 1u);
    } else {
        // Ends as a lost connection does: torn down, nothing written, no incident.
        EXPECT_EQ(log->count("capture.cancel"), 1u);
        EXPECT_EQ(log->count("client.cancel"), 1u);
        EXPECT_EQ(log->count("target.discard"), 1u);
        EXPECT_TRUE(target->insertions.empty());
        EXPECT_TRUE(recorder->incidents.empty());
        EXPECT_FALSE(engine->sessionFieldsForTesting().sessionIdentifier);
    }
    EXPECT_EQ(clock.pendingAlarmCount(), 0u) << "no timer of the dictation is left";
}

// The case name becomes part of the test name, so it must be unique and without spaces.
// "answerJustInTime" answers 1 ms before the deadline, the last moment that still counts in whole
// milliseconds.
INSTANTIATE_TEST_SUITE_P(Deadline, AppCoordinatorFinalResultDeadlineTest,
    ::testing::Values(DeadlineCase { "silentWhileFinalizing", DictationMode::verbatim, false, std::nullopt,
                          DictationState::failed(DictationFailure::serviceUnavailable) },
        DeadlineCase { "silentWhileOrganizing", DictationMode::smart, true, std::nullopt,
            DictationState::failed(DictationFailure::serviceUnavailable) },
        DeadlineCase { "answerJustInTime", DictationMode::verbatim, false,
            std::chrono::duration_cast<std::chrono::milliseconds>(AppCoordinator::finalResultTimeout) - 1ms,
            DictationState::completed() },
        DeadlineCase {
            "slowRefinementInTime", DictationMode::smart, true, 45s, DictationState::completed() }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro::test
