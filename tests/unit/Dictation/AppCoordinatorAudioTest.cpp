/*
 * Drives the dictation engine with a fake capture, client and clock, and checks how audio frames
 * travel from the microphone to the service and what ends a recording. Frames go into the
 * capture's stream, the engine passes them on, and the client keeps what it was sent. A recording
 * can end by toggle, at the maximum duration, at the byte budget or at an invalid frame. Options
 * such as gates, frame size and maximum duration are set before makeEngine; a gate then holds a
 * call open so that a test can look at the state in between.
 */
#include "AppCoordinatorFixture.h"

#include "Dictation/DictationAudioPump.h"

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

class AppCoordinatorAudioTest : public AppCoordinatorFixture {
protected:
    // Moves fake time forward in steps, letting the event loop deliver what each step
    // produced (frames cross the capture's stream and the engine's queue by queued wake-ups).
    void advanceInSteps(std::chrono::milliseconds total, std::chrono::milliseconds step = 100ms)
    {
        // Works in whole steps: a total that isn't a multiple of step is overshot, for example 250
        // ms in steps of 100 ms moves the clock by 300 ms.
        for (auto elapsed = 0ms; elapsed < total; elapsed += step) {
            clock.advance(step);
            for (int turn = 0; turn < 3; ++turn)
                runOneTurn();
        }
    }
};

struct InvalidFrameCase {
    const char* name;
    qsizetype bytes;
};

class AppCoordinatorInvalidFrameTest : public AppCoordinatorFixture,
                                       public ::testing::WithParamInterface<InvalidFrameCase> { };

TEST_P(AppCoordinatorInvalidFrameTest, FrameOutsideThePolicyEndsThePumpAtTheAudioPumpStage)
{
    makeEngine();
    startListening();
    const QUuid id = *engine->sessionFieldsForTesting().sessionIdentifier;
    capture().stream().push(FakeDictationAudioCapture::makeFrame(0, 6400)); // the largest frame allowed
    capture().stream().push(QByteArray(GetParam().bytes, '\x01'));
    // A valid frame behind the bad one: it must stay unsent, because the pump ends at the first
    // frame that breaks the rules.
    capture().stream().push(FakeDictationAudioCapture::makeFrame(2, 3200));
    ASSERT_TRUE(runUntil([&] { return engine->state().kind() == DictationState::Kind::failed; }));
    EXPECT_EQ(engine->state(), DictationState::failed(DictationFailure::captureUnavailable));
    ASSERT_EQ(client().sentFrames().size(), 1u);
    EXPECT_EQ(client().sentFrames()[0], FakeDictationAudioCapture::makeFrame(0, 6400));
    EXPECT_EQ(recorder->incidents, (std::vector { DiagnosticIncident { DiagnosticCategory::dictation, id,
                                       DiagnosticStage::audioPump, DiagnosticCode::captureInternalFailure } }));
    EXPECT_EQ(log->count("capture.cancel"), 1u);
    EXPECT_EQ(log->count("client.cancel"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Frames, AppCoordinatorInvalidFrameTest,
    ::testing::Values(InvalidFrameCase { "empty", 0 }, InvalidFrameCase { "oddLength", 3 },
        InvalidFrameCase { "oneByteTooLong", 6401 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppCoordinatorAudioTest, StopWaitsForThePumpBeforeAskingForTheResult)
{
    Gate sending;
    clientOptions.sendGate = &sending;
    makeEngine();
    startListening();
    capture().stream().push(FakeDictationAudioCapture::makeFrame(0, 3200));
    capture().stream().push(FakeDictationAudioCapture::makeFrame(1, 3200));
    // The first frame is now held in its send and the second is still unsent, so the stop meets a
    // pump with work left. Both frames must reach the client before the result is asked for.
    ASSERT_TRUE(runUntil([&] { return sending.waitingCount() == 1; }));
    auto stopping = engine->toggle();
    runOneTurn();
    EXPECT_FALSE(client().finishCalled());
    sending.open();
    run(std::move(stopping));
    EXPECT_EQ(client().sentFrames().size(), 2u);
    EXPECT_EQ(engine->state(), DictationState::completed());
}

TEST_F(AppCoordinatorAudioTest, MaximumDurationStopsTheRecordingOnce)
{
    maximumDuration = 2s;
    makeEngine();
    startListening();
    clock.advance(1999ms);
    runOneTurn();
    EXPECT_EQ(engine->state(), DictationState::listening({}));
    // One millisecond short of the limit it was still listening; at exactly 2 s it stops without a
    // toggle.
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return engine->state() == DictationState::completed(); }));
    EXPECT_EQ(log->count("capture.stop"), 1u);
    clock.advance(10s);
    runOneTurn();
    EXPECT_EQ(log->count("capture.stop"), 1u);
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(AppCoordinatorAudioTest, StopBeforeTheMaximumDurationDisarmsTheTimer)
{
    maximumDuration = 2s;
    makeEngine();
    startListening();
    clock.advance(1900ms);
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::completed());
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);
    // Moves to 2.9 s, past the 2 s limit, where a timer still armed would stop a second time or
    // change the state.
    clock.advance(1s);
    runOneTurn();
    EXPECT_EQ(log->count("capture.stop"), 1u);
    EXPECT_EQ(published.back(), DictationState::completed());
}

TEST_F(AppCoordinatorAudioTest, FiveMinuteDictationSendsAllItsAudioWithinTheBudget)
{
    // A microphone in fake time: 100 ms frames, and a last partial chunk when stopped. The
    // service acknowledges the start after one second.
    captureOptions.clock = &clock;
    captureOptions.remainderBytes = 1600;
    Gate acknowledgement;
    clientOptions.startGate = &acknowledgement;
    makeEngine();
    auto starting = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return acknowledgement.waitingCount() == 1; }));
    advanceInSteps(1s);
    acknowledgement.open();
    run(std::move(starting));
    ASSERT_EQ(engine->state(), DictationState::listening({}));

    // Steps of a second: ten frames each, fewer than the capture's stream holds.
    advanceInSteps(298s, 1s);
    // 1 s before the acknowledgement, 298 s and 0.9 s make 299.9 s, and the next 100 ms reach five
    // minutes. The wait for the acknowledgement therefore counts towards the limit.
    advanceInSteps(900ms);
    EXPECT_EQ(engine->state(), DictationState::listening({}));
    advanceInSteps(100ms);
    ASSERT_TRUE(runUntil([&] { return engine->state() == DictationState::completed(); }));

    EXPECT_EQ(log->count("capture.stop"), 1u);
    EXPECT_FALSE(capture().stream().overflowed());
    EXPECT_LE(client().sentBytes(), DictationAudioPump::audioBudgetBytes);
    EXPECT_EQ(client().sentFrames(), capture().recordedFrames()); // every frame, in order
    EXPECT_EQ(capture().recordedFrames().size(), 3000u); // 2999 frames and the last chunk
    EXPECT_TRUE(recorder->incidents.empty());
}

TEST_F(AppCoordinatorAudioTest, AudioBudgetEndsTheRecordingAsTheMaximumDurationWould)
{
    // Frames larger than the capture's usual ones reach the budget long before the
    // maximum duration: the frame that crosses it is cut to the even part that fits.
    captureOptions.clock = &clock;
    captureOptions.frameBytes = 6200;
    maximumDuration = 1h;
    makeEngine();
    startListening();
    advanceInSteps(160s, 1s);
    ASSERT_TRUE(runUntil([&] { return engine->state() == DictationState::completed(); }));
    EXPECT_EQ(client().sentBytes(), DictationAudioPump::audioBudgetBytes);
    EXPECT_EQ(log->count("capture.stop"), 1u);
    const auto& sent = client().sentFrames();
    // 1548 whole frames of 6200 bytes are 9,597,600 bytes, and 2400 more make 9,600,000, the
    // budget. The 1549th frame is therefore cut to its first 2400 bytes and is the last one sent,
    // although 160 s would give 1600 frames.
    ASSERT_EQ(sent.size(), 1549u);
    EXPECT_EQ(sent.back(), capture().recordedFrames()[1548].left(2400));
    EXPECT_FALSE(capture().stream().overflowed());
}

TEST_F(AppCoordinatorAudioTest, SlowStartAcknowledgementLosesNoFrame)
{
    captureOptions.clock = &clock;
    Gate acknowledgement;
    clientOptions.startGate = &acknowledgement;
    makeEngine();
    auto starting = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return acknowledgement.waitingCount() == 1; }));
    advanceInSteps(5s); // 50 frames, far more than the capture's stream holds
    // The frames must leave the stream and be kept elsewhere while the start is pending, as none
    // has been sent to the client yet.
    EXPECT_FALSE(capture().stream().overflowed());
    EXPECT_TRUE(client().sentFrames().empty());
    acknowledgement.open();
    run(std::move(starting));
    ASSERT_EQ(engine->state(), DictationState::listening({}));
    advanceInSteps(1s);
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::completed());
    // 50 frames from before the acknowledgement and 10 from the second after it.
    EXPECT_EQ(capture().recordedFrames().size(), 60u);
    EXPECT_EQ(client().sentFrames(), capture().recordedFrames());
}

TEST_F(AppCoordinatorAudioTest, LevelsAreSmoothedOnlyWhileListening)
{
    makeEngine();
    startListening();
    run(capture().reportLevel(1.0));
    run(capture().reportLevel(1.0));
    // The expected numbers fit a rise by 45 % of the remaining gap per reading from a start of
    // 0.08: 0.08 + 0.45 × 0.92 = 0.494, then 0.494 + 0.45 × 0.506 = 0.7217.
    EXPECT_NEAR(engine->audioLevel().value_or(0), 0.7217, 1e-4);
    EXPECT_TRUE(run(engine->cancel()));
    EXPECT_EQ(engine->audioLevel(), std::nullopt);
    // The next dictation starts again from the resting level.
    startListening();
    run(capture().reportLevel(1.0));
    // This is the value after a single reading from the start, so nothing of the earlier 0.7217 is
    // carried over.
    EXPECT_NEAR(engine->audioLevel().value_or(0), 0.494, 1e-9);
}

} // namespace
} // namespace vantro::test
