/*
 * Drives the engine over fakes from a press to its end and checks three records: the states it
 * publishes, the calls the fakes log, and what remains in the session fields. A test sets the
 * fakes' answers before the press that uses them, builds the engine, and runs each command to its
 * end on the event loop. Where a state between two steps matters, a gate holds a fake there: the
 * test keeps the task, waits until the gate has a waiter, looks at the engine, and opens the gate
 * before it finishes the task.
 */
#include "AppCoordinatorFixture.h"

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

class AppCoordinatorScenarioTest : public AppCoordinatorFixture { };

TEST_F(AppCoordinatorScenarioTest, SmartDictationOrganizesAndWritesThePreparedText)
{
    // Holds the client's final result, so that finalizing and organizing can be seen before the
    // dictation completes.
    Gate finish;
    clientOptions.finishGate = &finish;
    // The outer spaces show further down that the text is not trimmed. A fallback mode must come
    // with a reason, or the engine refuses the result.
    clientOptions.result = { QStringLiteral(" 你好，世界 "), RealtimeFinalResultMode::verbatimFallback,
        RealtimeFallbackReason::textOptimizationTimeout };
    makeEngine(DictationMode::smart);

    startListening();
    // The list holds emissions, not distinct states: the signal fires twice while the engine is
    // starting.
    EXPECT_EQ(published,
        (std::vector {
            DictationState::starting(), DictationState::starting(), DictationState::listening({}) }));
    // A listening insertion dictation holds all six fields at once; the same six must be gone
    // after completion.
    const auto fields = engine->sessionFieldsForTesting();
    EXPECT_TRUE(fields.sessionIdentifier && fields.capture && fields.client && fields.target
        && fields.pumpTask && fields.maximumDurationTask);
    EXPECT_EQ(client().startedToken(), QStringLiteral("token-1"));
    EXPECT_EQ(client().startedMode(), RealtimeSessionMode::smart);

    capture().stream().push(FakeDictationAudioCapture::makeFrame(0, 3200));
    capture().stream().push(FakeDictationAudioCapture::makeFrame(1, 3200));
    // The frames are sent from the event loop, so the test waits for both before it goes on.
    ASSERT_TRUE(runUntil([&] { return client().sentFrames().size() == 2; }));
    run(capture().reportLevel(1.0));
    // The engine does not hand on the raw level: a reported 1.0 reads as 0.494 here.
    EXPECT_NEAR(engine->audioLevel().value_or(0), 0.494, 1e-9);
    run(client().reportPartial(QStringLiteral("你好")));
    EXPECT_EQ(engine->state(), DictationState::listening({ QStringLiteral("你好") }));

    // The task is kept rather than run, because it cannot end until the gate opens.
    auto stopping = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return finish.waitingCount() == 1; }));
    EXPECT_EQ(engine->state(), DictationState::finalizing({ QStringLiteral("你好") }));
    // The client's report moves the engine from finalizing to organizing; the same report while
    // listening changes nothing.
    run(client().reportOrganizing());
    EXPECT_EQ(engine->state(), DictationState::organizing());

    finish.open();
    run(std::move(stopping));
    EXPECT_EQ(engine->state(), DictationState::completed());
    ASSERT_EQ(preparer->calls.size(), 1u);
    EXPECT_EQ(preparer->calls[0].text, QStringLiteral(" 你好，世界 ")); // untrimmed
    EXPECT_EQ(preparer->calls[0].mode, DictationMode::smart);
    ASSERT_EQ(target->insertions.size(), 1u);
    // The fake preparer appends "!", so the mark after the kept space proves that the prepared
    // text was written and not the transcript.
    EXPECT_EQ(target->insertions[0].text, QStringLiteral(" 你好，世界 !"));
    EXPECT_EQ(target->insertions[0].target, FakeDictationTargetHandler::makeTarget(0));
    // The path from the final text to the target is timed, every step in its order.
    const DictationLatency& latency = engine->lastDictationLatency();
    // Empty for the first step, which has nothing before it to be compared with.
    std::optional<DictationLatency::Instant> previous;
    for (std::size_t i = 0; i < DictationLatency::stepCount; ++i) {
        SCOPED_TRACE(DictationLatency::stepNames[i].data());
        // Stops the test before the dereference below if a step was never timed.
        ASSERT_TRUE(latency.at[i].has_value());
        if (previous)
            EXPECT_LE(*previous, *latency.at[i]);
        previous = latency.at[i];
    }
    // The fallback reason outlives the dictation, while the audio level is cleared with it.
    EXPECT_EQ(
        engine->completionTextOptimizationFallbackReason(), RealtimeFallbackReason::textOptimizationTimeout);
    EXPECT_EQ(engine->audioLevel(), std::nullopt);
    // The target is given back once even after a successful write, and a normal end cancels
    // neither the capture nor the client.
    EXPECT_EQ(target->discarded.size(), 1u);
    EXPECT_EQ(log->count("capture.cancel") + log->count("client.cancel"), 0u);
    EXPECT_TRUE(recorder->incidents.empty());
    const auto after = engine->sessionFieldsForTesting();
    EXPECT_FALSE(after.sessionIdentifier || after.capture || after.client || after.target || after.pumpTask
        || after.maximumDurationTask);
    // Every frame reached the client before the final result was asked for.
    const auto entries = log->entries();
    // Counting only up to the first finish call exposes a late frame: one sent after it would
    // leave the count at 1.
    const auto finishAt = std::find(entries.begin(), entries.end(), "client.finish");
    EXPECT_EQ(std::count(entries.begin(), finishAt, "client.send"), 2);
    EXPECT_EQ(published.back(), DictationState::completed());
    // organizingStarted, then the final transcript accepted while organizing.
    EXPECT_EQ(std::count(published.begin(), published.end(), DictationState::organizing()), 2);
}

TEST_F(AppCoordinatorScenarioTest, VerbatimDictationCompletesWithoutOrganizing)
{
    // A verbatim result carries no fallback reason; with one it would be refused.
    clientOptions.result
        = { QStringLiteral("word for word"), RealtimeFinalResultMode::verbatim, std::nullopt };
    makeEngine(DictationMode::verbatim);
    startListening();
    EXPECT_EQ(client().startedMode(), RealtimeSessionMode::verbatim);
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::completed());
    // Finalizing is published twice, for the stop and again before the insertion, and organizing
    // does not appear. The inserting state already carries the prepared text.
    EXPECT_EQ(published,
        (std::vector { DictationState::starting(), DictationState::starting(), DictationState::listening({}),
            DictationState::finalizing({}), DictationState::finalizing({}),
            DictationState::inserting(QStringLiteral("word for word!")), DictationState::completed() }));
    EXPECT_EQ(engine->completionTextOptimizationFallbackReason(), std::nullopt);
    // The whole log is compared, so an extra or misplaced call fails. The target is captured
    // before the audio starts, the capture stops before the final result is asked for, and the
    // preparer runs in verbatim mode too.
    EXPECT_EQ(log->entries(),
        (std::vector<std::string> { "target.capture", "capture.preflight", "session.factory", "capture.start",
            "client.start", "capture.stop", "client.finish", "preparer.prepare", "target.insert",
            "target.discard" }));
}

TEST_F(AppCoordinatorScenarioTest, VoiceTestDeliversThePreparedTextWithoutATarget)
{
    makeEngine(DictationMode::verbatim);
    // Listening is reached by the voice test's own toggle, so startListening() is not used here.
    run(engine->toggleVoiceTest());
    ASSERT_EQ(engine->state(), DictationState::listening({}));
    EXPECT_EQ(client().startedMode(), RealtimeSessionMode::verbatim);
    // An insertion toggle of the voice test does nothing but stop it.
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::completed());
    // The voice test's text passes through the preparer as well, hence the "!", but ends in the
    // engine instead of a target.
    EXPECT_EQ(engine->voiceTestResultText(), QStringLiteral("final text!"));
    // With no target captured there is none to write to or to give back.
    EXPECT_EQ(target->captureCount, 0);
    EXPECT_TRUE(target->insertions.empty());
    EXPECT_TRUE(target->discarded.empty());
}

TEST_F(AppCoordinatorScenarioTest, VoiceTestToggleDoesNotStopAnInsertionDictation)
{
    makeEngine();
    startListening();
    // The rule is one-sided: toggle() ends a voice test, but toggleVoiceTest() leaves an insertion
    // dictation listening.
    run(engine->toggleVoiceTest());
    EXPECT_EQ(engine->state(), DictationState::listening({}));
}

TEST_F(AppCoordinatorScenarioTest, UnavailableTargetEndsInResultFallbackWithoutWriting)
{
    // Each queued outcome answers one capture; once the queue is empty, the fake captures a target
    // again.
    target->outcomes.push_back(DictationTargetCaptureOutcome::unavailable());
    makeEngine();
    // Unlike a blocked target, an unavailable one does not stop the dictation: it listens, and the
    // prepared text is held at the end.
    startListening();
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::resultFallback(QStringLiteral("final text!")));
    EXPECT_TRUE(target->insertions.empty());
    // Nothing reached a target: no timing is kept for it.
    EXPECT_FALSE(engine->lastDictationLatency()[DictationLatency::Step::finalText]);

    // A retry whose capture finds nothing keeps the text.
    target->outcomes.push_back(DictationTargetCaptureOutcome::unavailable());
    EXPECT_FALSE(run(engine->retryInsertion()));
    EXPECT_EQ(engine->state(), DictationState::resultFallback(QStringLiteral("final text!")));
    // A retry into a newly captured field writes it.
    target->outcomes.push_back(
        DictationTargetCaptureOutcome::captured(FakeDictationTargetHandler::makeTarget(5)));
    EXPECT_TRUE(run(engine->retryInsertion()));
    EXPECT_EQ(engine->state(), DictationState::completed());
    ASSERT_EQ(target->insertions.size(), 1u);
    EXPECT_EQ(target->insertions[0].target, FakeDictationTargetHandler::makeTarget(5));
    // Only target 5 was ever captured, so it is the only one to give back; the two unavailable
    // captures left nothing.
    EXPECT_EQ(target->discarded, (std::vector { FakeDictationTargetHandler::makeTarget(5) }));
}

TEST_F(AppCoordinatorScenarioTest, FailedWriteCanBeRetriedAndDismissed)
{
    // The first answer is for the write at the end of the dictation, the second for the retry.
    target->insertResults = { false, false };
    makeEngine();
    startListening();
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::resultFallback(QStringLiteral("final text!")));
    // The retry discards the old target, captures a new one; the write fails again.
    target->outcomes.push_back(
        DictationTargetCaptureOutcome::captured(FakeDictationTargetHandler::makeTarget(2)));
    EXPECT_FALSE(run(engine->retryInsertion()));
    EXPECT_EQ(engine->state(), DictationState::resultFallback(QStringLiteral("final text!")));
    // Target 2 is not in the list yet: the engine keeps it after the failed retry and gives it
    // back when the fallback is dismissed.
    EXPECT_EQ(target->discarded, (std::vector { FakeDictationTargetHandler::makeTarget(0) }));
    // The mode may change while the text is held.
    engine->setMode(DictationMode::verbatim);
    EXPECT_EQ(engine->mode(), DictationMode::verbatim);
    run(engine->dismissFallback());
    EXPECT_EQ(engine->state(), DictationState::idle());
    EXPECT_EQ(target->discarded.back(), FakeDictationTargetHandler::makeTarget(2));
}

TEST_F(AppCoordinatorScenarioTest, BlockedTargetFailsAtOnce)
{
    target->outcomes.push_back(DictationTargetCaptureOutcome::blocked());
    makeEngine();
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::failed(DictationFailure::targetUnavailable));
    // The refusal comes before any capture is built, so the log ends after the single target call
    // and no session identifier stays behind.
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(log->entries(), (std::vector<std::string> { "target.capture" }));
    EXPECT_FALSE(engine->sessionFieldsForTesting().sessionIdentifier);
    // A failed dictation may be started again.
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::listening({}));
}

// Capture holds the main thread while it asks the target's application. The loop turns once
// after the start is announced and before capture runs, so whoever follows the engine from the
// loop (the HUD) sees every press start, a refusal after a refusal included.
TEST_F(AppCoordinatorScenarioTest, EachPressIsAnnouncedToTheLoopBeforeCaptureHoldsIt)
{
    // Two refusals in a row, because the second start must be visible even though the engine
    // already stands in the failed state.
    target->outcomes = { DictationTargetCaptureOutcome::blocked(), DictationTargetCaptureOutcome::blocked() };
    makeEngine();
    std::vector<std::pair<DictationState::Kind, int>> seen; // state and captures, read from the loop
    // The slot only queues a read, which sees the state of the next loop turn, not that of the
    // emission. A start that went on to capture without yielding would already read as failed.
    QObject::connect(engine.get(), &AppCoordinator::stateChanged, engine.get(), [&] {
        QMetaObject::invokeMethod(
            engine.get(), [&] { seen.emplace_back(engine->state().kind(), target->captureCount); },
            Qt::QueuedConnection);
    });
    for (int press = 0; press < 2; ++press) {
        run(engine->toggle());
        // Lets the queued read of the failure run before the next press changes the state.
        runOneTurn();
    }
    using Kind = DictationState::Kind;
    // The capture count proves the order: the first start is seen with 0 captures and its failure
    // with 1, the second start still with 1 and its failure with 2.
    EXPECT_EQ(seen,
        (std::vector<std::pair<Kind, int>> {
            { Kind::starting, 0 }, { Kind::failed, 1 }, { Kind::starting, 1 }, { Kind::failed, 2 } }));
}

// A cancellation in that turn ends the dictation before anything was captured.
TEST_F(AppCoordinatorScenarioTest, CancelledBeforeCaptureCapturesNothing)
{
    makeEngine();
    // The task runs up to its first suspension within this call, so the engine is already starting
    // when the next line looks.
    auto starting = engine->toggle();
    ASSERT_EQ(engine->state(), DictationState::starting());
    EXPECT_TRUE(run(engine->cancel()));
    // The interrupted start still has to be run to its end; it resumes, finds its dictation
    // cancelled and leaves without capturing.
    run(std::move(starting));
    EXPECT_EQ(engine->state(), DictationState::idle());
    EXPECT_EQ(target->captureCount, 0);
    EXPECT_TRUE(captures.empty());
    // The next press starts a dictation as usual.
    startListening();
    EXPECT_EQ(target->captureCount, 1);
}

// The engine passes the token of a custom session on as the factory gave it and still reaches
// listening. Refusing unusable tokens is the work of the cloud session factory.
TEST_F(AppCoordinatorScenarioTest, CustomProviderSessionStartsWithTheEmptyToken)
{
    accessToken = QString();
    backend = DictationBackend::custom;
    makeEngine();
    startListening();
    EXPECT_EQ(client().startedToken(), QString());
}

// A mode set while a dictation starts or listens is dropped: the client starts in the mode the
// engine had at the press, and the engine keeps that mode.
TEST_F(AppCoordinatorScenarioTest, ModeChangedWhileTheSessionFactoryWaitsIsUsed)
{
    Gate session;
    sessionGate = &session;
    makeEngine(DictationMode::smart);
    auto starting = engine->toggle();
    // The start is now held inside the session factory, after the press and before the client
    // starts.
    ASSERT_TRUE(runUntil([&] { return session.waitingCount() == 1; }));
    engine->setMode(DictationMode::verbatim); // refused while starting
    EXPECT_EQ(engine->mode(), DictationMode::smart);
    session.open();
    run(std::move(starting));
    EXPECT_EQ(client().startedMode(), RealtimeSessionMode::smart);
    // Refused again, this time while listening; only the state differs from the first attempt.
    engine->setMode(DictationMode::verbatim);
    EXPECT_EQ(engine->mode(), DictationMode::smart);
}

TEST_F(AppCoordinatorScenarioTest, PreparerFailureOrEmptyResultInsertsTheTranscript)
{
    makeEngine();
    preparer->error = std::make_exception_ptr(std::runtime_error("dictionary unreadable"));
    startListening();
    run(engine->toggle());
    // The missing "!" shows that the transcript itself was written after the preparer threw.
    EXPECT_EQ(target->insertions.back().text, QStringLiteral("final text"));

    // The error is cleared so that the second dictation gets as far as the transform, whose blank
    // result counts as no result.
    preparer->error = nullptr;
    preparer->transform = [](const QString&) { return QStringLiteral(" \n"); };
    startListening();
    run(engine->toggle());
    EXPECT_EQ(target->insertions.back().text, QStringLiteral("final text"));
    // Falling back to the transcript is not reported as an incident in either case.
    EXPECT_TRUE(recorder->incidents.empty());
}

// A final result that breaks one of two rules: its text must hold more than white space, and a
// fallback reason must come exactly with the verbatimFallback mode.
struct UnacceptableResult {
    const char* name;
    DictationStreamingResult result;
};

class AppCoordinatorResultTest : public AppCoordinatorFixture,
                                 public ::testing::WithParamInterface<UnacceptableResult> { };

TEST_P(AppCoordinatorResultTest, UnacceptableFinalResultFailsAsProtocolViolation)
{
    clientOptions.result = GetParam().result;
    makeEngine();
    startListening();
    // Read while listening, because the identifier is cleared when the dictation ends and the
    // incident below must carry it.
    const QUuid id = *engine->sessionFieldsForTesting().sessionIdentifier;
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::failed(DictationFailure::protocolViolation));
    EXPECT_EQ(recorder->incidents,
        (std::vector { DiagnosticIncident { DiagnosticCategory::dictation, id, DiagnosticStage::streamFinish,
            DiagnosticCode::protocolViolation } }));
    // The result is refused before the preparer sees it, and the client is cancelled, which a
    // normal completion does not do.
    EXPECT_TRUE(preparer->calls.empty());
    EXPECT_EQ(log->count("client.cancel"), 1u);
}

// The blank text includes U+3000, the ideographic space, so a check for ASCII white space alone
// would let it through. The names become part of the test names and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Results, AppCoordinatorResultTest,
    ::testing::Values(
        UnacceptableResult { "blank", { QStringLiteral(" \n\t\u3000"), std::nullopt, std::nullopt } },
        UnacceptableResult { "reasonWithoutFallbackMode",
            { QStringLiteral("x"), RealtimeFinalResultMode::verbatim,
                RealtimeFallbackReason::textOptimizationFailed } },
        UnacceptableResult { "fallbackModeWithoutReason",
            { QStringLiteral("x"), RealtimeFinalResultMode::verbatimFallback, std::nullopt } },
        UnacceptableResult { "reasonWithoutMode",
            { QStringLiteral("x"), std::nullopt, RealtimeFallbackReason::textOptimizationFailed } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppCoordinatorScenarioTest, PartialAndLevelOfAnEndedDictationAreDropped)
{
    makeEngine();
    startListening();
    // The fixture keeps every client and capture it builds, so these references stay valid after
    // the cancellation and can report late.
    auto& firstClient = client();
    auto& firstCapture = capture();
    EXPECT_TRUE(run(engine->cancel()));
    startListening();
    run(firstClient.reportPartial(QStringLiteral("stale")));
    run(firstCapture.reportLevel(1.0));
    // The second dictation is listening too, so the stale partial is dropped for its origin and
    // not for the state.
    EXPECT_EQ(engine->state(), DictationState::listening({}));
    EXPECT_EQ(engine->audioLevel(), std::nullopt);
    // organizing while listening is ignored by the reducer.
    run(client().reportOrganizing());
    EXPECT_EQ(engine->state(), DictationState::listening({}));
    // A level while finalizing is dropped.
    Gate finish;
    // The client now running was built without the gate, so the dictation is cancelled and a new
    // one started to use it.
    clientOptions.finishGate = &finish;
    run(engine->cancel());
    startListening();
    auto stopping = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return finish.waitingCount() == 1; }));
    // This level comes from the current capture and is dropped only because the engine has left
    // listening.
    run(capture().reportLevel(1.0));
    EXPECT_EQ(engine->audioLevel(), std::nullopt);
    finish.open();
    run(std::move(stopping));
    EXPECT_EQ(engine->state(), DictationState::completed());
}

} // namespace
} // namespace vantro::test
