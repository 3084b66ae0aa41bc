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
    clientOptions.finishGate = &answer;
    makeEngine(c.mode);
    startListening();
    run(client().reportPartial(QStringLiteral("what was said so far")));

    QCoro::Task<> stopping = engine->toggle();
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
        clock.advance(1ms);
    }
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

// --- the start: the service must acknowledge within its deadline -------------------------

struct StartDeadlineCase {
    const char* name;
    // How long the capture takes to start; the deadline counts from the capture's start.
    std::chrono::milliseconds captureStartTakes;
    // When the service acknowledges after the client's start began; never if absent.
    std::optional<std::chrono::milliseconds> acknowledgedAfter;
    DictationState expectedState;
};

void PrintTo(const StartDeadlineCase& c, std::ostream* out)
{
    *out << c.name;
}

class AppCoordinatorStartDeadlineTest : public AppCoordinatorFixture,
                                        public ::testing::WithParamInterface<StartDeadlineCase> { };

TEST_P(AppCoordinatorStartDeadlineTest, AServiceThatNeverAcknowledgesFailsTheStartAtTheDeadline)
{
    const StartDeadlineCase& c = GetParam();
    Gate captureStart;
    Gate acknowledgement;
    captureOptions.startGate = &captureStart;
    clientOptions.startGate = &acknowledgement;
    makeEngine(DictationMode::verbatim);

    QCoro::Task<> starting = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return captureStart.waitingCount() == 1; }));
    clock.advance(c.captureStartTakes);
    captureStart.open();
    ASSERT_TRUE(runUntil([&] { return acknowledgement.waitingCount() == 1; }));
    const auto remaining = AppCoordinator::streamStartTimeout - c.captureStartTakes;

    if (c.acknowledgedAfter) {
        clock.advance(*c.acknowledgedAfter);
        acknowledgement.open();
    } else {
        // One moment before the deadline the dictation still connects, microphone and all.
        clock.advance(remaining - 1ms);
        runOneTurn();
        EXPECT_EQ(engine->state(), DictationState::starting());
        EXPECT_EQ(log->count("capture.cancel"), 0u);
        EXPECT_EQ(log->count("client.cancel"), 0u);
        // A press while it connects does nothing, as before.
        run(engine->toggle());
        EXPECT_EQ(engine->state(), DictationState::starting());
        clock.advance(1ms);
    }
    run(std::move(starting));
    EXPECT_EQ(engine->state(), c.expectedState);

    runOneTurn();
    if (c.acknowledgedAfter) {
        EXPECT_EQ(log->count("client.cancel"), 0u);
        EXPECT_EQ(clock.pendingAlarmCount(), 1u) << "only the maximum-duration timer runs";
        return;
    }
    // Ends as an unreachable service does: microphone closed, connection cancelled, nothing
    // recorded, no timer left.
    EXPECT_EQ(log->count("capture.cancel"), 1u);
    EXPECT_EQ(log->count("client.cancel"), 1u);
    EXPECT_TRUE(recorder->incidents.empty());
    EXPECT_TRUE(authenticationCalls.empty());
    EXPECT_FALSE(engine->sessionFieldsForTesting().sessionIdentifier);
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);

    // The next press starts a dictation that works.
    clientOptions.startGate = nullptr;
    captureOptions.startGate = nullptr;
    run(engine->toggle());
    ASSERT_EQ(engine->state(), DictationState::listening({}));
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::completed());
    EXPECT_EQ(target->insertions.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(StartDeadline, AppCoordinatorStartDeadlineTest,
    ::testing::Values(StartDeadlineCase { "neverAcknowledged", 0ms, std::nullopt,
                          DictationState::failed(DictationFailure::serviceUnavailable) },
        StartDeadlineCase { "neverAcknowledgedAfterASlowCapture", 4000ms, std::nullopt,
            DictationState::failed(DictationFailure::serviceUnavailable) },
        StartDeadlineCase { "acknowledgedJustInTime", 0ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(AppCoordinator::streamStartTimeout) - 1ms,
            DictationState::listening({}) },
        StartDeadlineCase {
            "acknowledgedInTimeAfterASlowCapture", 4000ms, 5999ms, DictationState::listening({}) }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro::test
