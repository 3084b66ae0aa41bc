/*
 * Checks what a dictation failure turns into: the state the engine shows, the diagnostic incidents
 * it records, and the handler it tells about an authentication or quota problem. The table-driven
 * test injects one error at one stage through the fakes, runs the engine into it, and compares
 * those outcomes with the row. A second table holds the teardown open to see whether the quota
 * handler is still told after the user has acted. The last two tests cover the way back from an
 * unavailable engine, and an old dictation's error arriving while a newer one is listening.
 */
#include "AppCoordinatorFixture.h"

#include "Audio/AudioCaptureError.h"
#include "Authentication/AuthenticationServiceError.h"
#include "CustomAI/CustomAIDiagnosticError.h"
#include "Domain/AppDependencyError.h"
#include "Streaming/RealtimeDictationError.h"
#include "Support/CancellationError.h"

namespace vantro::test {
namespace {

// Where the error is thrown.
enum class At { preflight, sessionFactory, captureStart, clientStart, pumpStream, pumpSend, finishResult };

// Incidents are compared only by these three fields here; the remaining checks on an incident are
// the same for each row and live in the test body.
struct Triple {
    DiagnosticCategory category;
    DiagnosticStage stage;
    DiagnosticCode code;
};

// One row: an error, the stage that throws it, and the expected outcome. Trailing members may be
// left out, which means no handler calls. For example, billingQuotaExhausted at clientStart
// expects no incidents, an empty authentication list and one quota call.
struct MappingCase {
    const char* name;
    // The stage matters as much as the error. A realtime cancelled error gives serviceUnavailable
    // at finishResult but captureUnavailable at pumpSend, and sessionExpired records an incident
    // at sessionFactory but none at pumpSend.
    At at;
    // A factory instead of a finished exception pointer, so the exception is made only when the
    // test runs its row.
    std::function<std::exception_ptr()> error;
    DictationState expectedState;
    // Expected incidents in the order recorded. An empty list is a real expectation: the failure
    // must be shown without being recorded.
    std::vector<Triple> incidents;
    // The availabilities passed to the authentication handler, in order. Rows that expect a call
    // expect the same value in the unavailable state.
    std::vector<DictationAvailability> authenticationCalls;
    int quotaCalls = 0;
};

// Takes the error by value and keeps a copy in the lambda. E is deduced from the argument, so the
// exception thrown has exactly the type written in the row, which matters because the expected
// outcome depends on that type.
template <typename E> std::function<std::exception_ptr()> error(E value)
{
    return [value] { return std::make_exception_ptr(value); };
}

RealtimeDictationError realtime(RealtimeDictationError::Code code)
{
    return RealtimeDictationError(code);
}

AudioCaptureError captureError(AudioCaptureError::Code code)
{
    return AudioCaptureError(code);
}

DictationState failed(DictationFailure failure)
{
    return DictationState::failed(failure);
}

DictationState unavailable(DictationAvailability availability)
{
    return DictationState::unavailable(availability);
}

using C = DiagnosticCategory;
using S = DiagnosticStage;
using D = DiagnosticCode;
using F = DictationFailure;
using A = DictationAvailability;
using RC = RealtimeDictationError::Code;
using CC = AudioCaptureError::Code;

class AppCoordinatorFailureMappingTest : public AppCoordinatorFixture,
                                         public ::testing::WithParamInterface<MappingCase> { };

// Stages up to clientStart fail inside the first toggle. The pump and finish stages need a
// dictation that is already listening, so their error is triggered afterwards. Both paths then
// meet in the same checks.
TEST_P(AppCoordinatorFailureMappingTest, ErrorAtStageBecomesOneEventItsIncidentsAndItsHandler)
{
    const MappingCase& c = GetParam();
    switch (c.at) {
    case At::preflight:
        captureOptions.preflightError = c.error();
        break;
    case At::sessionFactory:
        sessionError = c.error();
        break;
    case At::captureStart:
        captureOptions.startError = c.error();
        break;
    case At::clientStart:
        clientOptions.startError = c.error();
        break;
    case At::pumpSend:
        clientOptions.sendError = c.error();
        // Only one frame is pushed for this stage, so the failure has to come with that send.
        clientOptions.failingSend = 1;
        break;
    case At::finishResult:
        clientOptions.finishError = c.error();
        break;
    // Nothing to prepare: the capture whose stream fails exists only once the dictation has
    // started, so the error is injected further down.
    case At::pumpStream:
        break;
    }
    makeEngine();
    run(engine->toggle());
    if (c.at == At::pumpStream || c.at == At::pumpSend || c.at == At::finishResult) {
        ASSERT_EQ(engine->state(), DictationState::listening({}));
        // Copied while the dictation is listening, because the failure clears the session
        // identifier and the incidents are compared with it afterwards. The assertion above also
        // guards this dereference.
        const QUuid id = *engine->sessionFieldsForTesting().sessionIdentifier;
        if (c.at == At::pumpStream)
            capture().stream().fail(c.error());
        else if (c.at == At::pumpSend)
            capture().stream().push(FakeDictationAudioCapture::makeFrame(0, 3200));
        else
            run(engine->toggle());
        // Errors from the pump reach the engine in its own task, not through a command the test
        // awaits, so wait until the state leaves listening.
        ASSERT_TRUE(runUntil([&] { return engine->state().kind() != DictationState::Kind::listening; }));
        // The state can change before the teardown is done, as the quota test below shows. Another
        // turn lets the remaining work run before incidents and calls are counted.
        runOneTurn();
        for (const auto& incident : recorder->incidents)
            EXPECT_EQ(incident.taskId, id);
    }

    EXPECT_EQ(engine->state(), c.expectedState);
    // Must be an ASSERT: the loop below indexes the recorder by the row's length and would read
    // past the end if fewer incidents had been recorded.
    ASSERT_EQ(recorder->incidents.size(), c.incidents.size());
    for (std::size_t i = 0; i < c.incidents.size(); ++i) {
        SCOPED_TRACE(i);
        const DiagnosticIncident& incident = recorder->incidents[i];
        EXPECT_EQ(incident.category, c.incidents[i].category);
        EXPECT_EQ(incident.stage, c.incidents[i].stage);
        EXPECT_EQ(incident.code, c.incidents[i].code);
        EXPECT_TRUE(incident.taskId.has_value());
        // Durations and statuses are kept in step with the incidents, one entry for each, and a
        // failure incident carries neither.
        EXPECT_FALSE(recorder->durations[i].has_value());
        EXPECT_FALSE(recorder->statuses[i].has_value());
    }
    EXPECT_EQ(authenticationCalls, c.authenticationCalls);
    EXPECT_EQ(quotaCalls, c.quotaCalls);
    // The handler is told only after the dictation was torn down.
    if (!c.authenticationCalls.empty() || c.quotaCalls > 0) {
        // The handler's entry being the last one proves the order: with sessionReplaced at
        // finishResult, capture.cancel must already stand before handler.authentication in the
        // log.
        const std::string last = log->entries().back();
        EXPECT_TRUE(last == "handler.authentication" || last == "handler.quota") << last;
        EXPECT_EQ(log->count("capture.cancel"), 1u);
    }
    // Every failure tears the session down through the cancel path.
    EXPECT_FALSE(engine->sessionFieldsForTesting().sessionIdentifier);
    // Exactly one, even for a preflight error, where the capture has not been started, and for a
    // pump error, where a second teardown path could have added another.
    EXPECT_EQ(log->count("capture.cancel"), 1u);
}

// The tables of the failure mapping, each row at a stage where it can arise.
INSTANTIATE_TEST_SUITE_P(Table, AppCoordinatorFailureMappingTest,
    ::testing::Values(
        // Rule 1: the token check of the session factory.
        MappingCase { "invalidToken", At::sessionFactory, error(AppDependencyError()),
            unavailable(A::authenticationRequired), {}, { A::authenticationRequired } },
        // Rule 2 and other errors of the session.
        MappingCase { "authenticationProtocolViolation", At::sessionFactory,
            error(AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation)),
            failed(F::protocolViolation),
            { { C::authentication, S::sessionRestore, D::protocolViolation } } },
        MappingCase { "authenticationRequiredIsJustUnavailableService", At::sessionFactory,
            error(AuthenticationServiceError(AuthenticationServiceError::Code::authenticationRequired)),
            failed(F::serviceUnavailable), {} },
        MappingCase { "authenticationErrorAtCaptureStart", At::captureStart,
            error(AuthenticationServiceError(AuthenticationServiceError::Code::serviceUnavailable)),
            failed(F::captureUnavailable), { { C::dictation, S::captureStart, D::captureInternalFailure } } },
        // Rule 3: the provider's own triple.
        MappingCase { "customConfiguration", At::sessionFactory,
            error(CustomAIDiagnosticError(
                C::customASR, S::providerConfiguration, D::providerConfigurationInvalid)),
            failed(F::serviceUnavailable),
            { { C::customASR, S::providerConfiguration, D::providerConfigurationInvalid } } },
        MappingCase { "customRequestInPump", At::pumpSend,
            error(CustomAIDiagnosticError(C::customASR, S::providerRequest, D::internalError)),
            failed(F::captureUnavailable), { { C::customASR, S::providerRequest, D::internalError } } },
        // Rule 4, then 5 to 7.
        MappingCase { "unreadableSession", At::sessionFactory, error(std::runtime_error("keyring")),
            failed(F::serviceUnavailable),
            { { C::authentication, S::sessionRestore, D::localStateReadFailed } } },
        MappingCase { "realtimeAtSessionRestore", At::sessionFactory, error(realtime(RC::sessionExpired)),
            unavailable(A::sessionExpired),
            { { C::authentication, S::sessionRestore, D::localStateReadFailed } }, { A::sessionExpired } },
        // Rule 5: capture errors.
        MappingCase { "captureInvalidState", At::preflight, error(captureError(CC::invalidState)),
            failed(F::captureUnavailable),
            { { C::dictation, S::capturePreflight, D::captureInternalFailure } } },
        MappingCase { "microphoneUnavailable", At::preflight, error(captureError(CC::microphoneUnavailable)),
            failed(F::captureUnavailable), {} },
        MappingCase { "conversionUnavailable", At::captureStart,
            error(captureError(CC::conversionUnavailable)), failed(F::captureUnavailable),
            { { C::dictation, S::captureStart, D::audioConversionFailed } } },
        MappingCase { "conversionFailed", At::pumpStream, error(captureError(CC::conversionFailed)),
            failed(F::captureUnavailable), { { C::dictation, S::audioPump, D::audioConversionFailed } } },
        MappingCase { "frameBufferOverflow", At::pumpStream, error(captureError(CC::frameBufferOverflow)),
            failed(F::captureUnavailable), { { C::dictation, S::audioPump, D::audioBufferOverflow } } },
        MappingCase { "calibrationRequired", At::preflight, error(captureError(CC::calibrationRequired)),
            failed(F::microphoneCalibrationRequired), {} },
        MappingCase { "inputDeviceChanged", At::pumpStream, error(captureError(CC::inputDeviceChanged)),
            failed(F::inputDeviceChanged), {} },
        MappingCase { "nearSpeechNotDetected", At::captureStart,
            error(captureError(CC::nearSpeechNotDetected)), failed(F::nearSpeechNotDetected), {} },
        // Rule 6: realtime errors.
        MappingCase { "realtimeInvalidState", At::clientStart, error(realtime(RC::invalidState)),
            failed(F::protocolViolation), { { C::dictation, S::streamStart, D::protocolViolation } } },
        MappingCase { "invalidAudioFrame", At::pumpSend, error(realtime(RC::invalidAudioFrame)),
            failed(F::protocolViolation), { { C::dictation, S::audioPump, D::protocolViolation } } },
        MappingCase { "audioLimitExceeded", At::pumpSend, error(realtime(RC::audioLimitExceeded)),
            failed(F::audioLimitExceeded), {} },
        MappingCase { "authRequired", At::clientStart, error(realtime(RC::authRequired)),
            unavailable(A::authenticationRequired), {}, { A::authenticationRequired } },
        MappingCase { "sessionReplaced", At::finishResult, error(realtime(RC::sessionReplaced)),
            unavailable(A::sessionReplaced), {}, { A::sessionReplaced } },
        MappingCase { "sessionExpired", At::pumpSend, error(realtime(RC::sessionExpired)),
            unavailable(A::sessionExpired), {}, { A::sessionExpired } },
        MappingCase { "accountDisabled", At::clientStart, error(realtime(RC::accountDisabled)),
            unavailable(A::accountDisabled), {}, { A::accountDisabled } },
        MappingCase { "tooManyRequests", At::clientStart, error(realtime(RC::tooManyRequests)),
            failed(F::tooManyRequests), {} },
        MappingCase { "billingQuotaExhausted", At::clientStart, error(realtime(RC::billingQuotaExhausted)),
            failed(F::billingQuotaExhausted), {}, {}, 1 },
        MappingCase { "realtimeProtocolViolationInPump", At::pumpSend, error(realtime(RC::protocolViolation)),
            failed(F::protocolViolation), { { C::dictation, S::audioPump, D::protocolViolation } } },
        MappingCase { "realtimeServiceUnavailable", At::finishResult, error(realtime(RC::serviceUnavailable)),
            failed(F::serviceUnavailable), {} },
        MappingCase { "finalTimeout", At::finishResult, error(realtime(RC::finalTimeout)),
            failed(F::finalTimeout), {} },
        MappingCase { "realtimeCancelledAtFinish", At::finishResult, error(realtime(RC::cancelled)),
            failed(F::serviceUnavailable), {} },
        MappingCase { "realtimeCancelledInPump", At::pumpSend, error(realtime(RC::cancelled)),
            failed(F::captureUnavailable), {} },
        // Rule 7: anything else.
        MappingCase { "cancellationAtCaptureStart", At::captureStart, error(CancellationError()),
            failed(F::captureUnavailable), { { C::dictation, S::captureStart, D::captureInternalFailure } } },
        MappingCase { "otherErrorAtPreflight", At::preflight, error(std::runtime_error("x")),
            failed(F::captureUnavailable),
            { { C::dictation, S::capturePreflight, D::captureInternalFailure } } },
        MappingCase { "otherErrorAtClientStart", At::clientStart, error(std::runtime_error("x")),
            failed(F::serviceUnavailable), {} },
        MappingCase { "otherErrorAtFinish", At::finishResult, error(std::runtime_error("x")),
            failed(F::serviceUnavailable), {} }),
    [](const auto& info) { return std::string(info.param.name); });

// What the user does while the teardown of an exhausted-quota failure is still running.
enum class MeanWhile { nothing, cancel, dismiss };

// The expected state and the number of handler calls vary separately: after a cancel the failure
// is still shown, yet the handler must stay silent.
struct QuotaCase {
    const char* name;
    MeanWhile meanWhile;
    DictationState expectedState;
    int quotaCalls;
};

class AppCoordinatorQuotaGuardTest : public AppCoordinatorFixture,
                                     public ::testing::WithParamInterface<QuotaCase> { };

// Holds the capture's cancel so that the failure is already visible while its teardown is
// unfinished, lets the user act in that gap, then checks whether the handler is still told.
TEST_P(AppCoordinatorQuotaGuardTest, QuotaHandlerIsToldOnlyWhileTheFailureIsStillWhatTheEngineShows)
{
    const QuotaCase& c = GetParam();
    Gate cancelling;
    captureOptions.cancelGate = &cancelling;
    // The client's start fails, so the engine begins the teardown by itself; the test never has to
    // ask for the one it holds.
    clientOptions.startError = std::make_exception_ptr(realtime(RC::billingQuotaExhausted));
    makeEngine();
    auto starting = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return cancelling.waitingCount() == 1; }));
    // The failure is shown before the teardown completes. That is the gap in which a user can
    // react to it.
    EXPECT_EQ(engine->state(), DictationState::failed(F::billingQuotaExhausted));
    switch (c.meanWhile) {
    case MeanWhile::nothing:
        break;
    case MeanWhile::cancel:
        // Not handled in `failed`, but it counts as the user moving on.
        EXPECT_FALSE(run(engine->cancel()));
        break;
    case MeanWhile::dismiss:
        run(engine->dismissFallback()); // failed → idle, no generation change
        break;
    }
    // Only now can the teardown finish and the decision about the handler fall, after the user's
    // action has taken effect.
    cancelling.open();
    run(std::move(starting));
    EXPECT_EQ(engine->state(), c.expectedState);
    // The two rows with zero calls cover different signals. Dismissing changes the state to idle,
    // while cancelling leaves it at failed, so comparing the state alone would wrongly tell the
    // handler in the cancel row.
    EXPECT_EQ(quotaCalls, c.quotaCalls);
}

INSTANTIATE_TEST_SUITE_P(MeanWhile, AppCoordinatorQuotaGuardTest,
    ::testing::Values(QuotaCase { "nothing", MeanWhile::nothing, failed(F::billingQuotaExhausted), 1 },
        QuotaCase { "cancelPressed", MeanWhile::cancel, failed(F::billingQuotaExhausted), 0 },
        QuotaCase { "failureDismissed", MeanWhile::dismiss, DictationState::idle(), 0 }),
    [](const auto& info) { return std::string(info.param.name); });

class AppCoordinatorFailureTest : public AppCoordinatorFixture { };

TEST_F(AppCoordinatorFailureTest, UnavailableEngineReturnsToIdleWhenAvailabilityIsRestored)
{
    // An expired session makes the engine unavailable, not failed, and that state outlasts further
    // presses until availability is restored.
    sessionError = std::make_exception_ptr(realtime(RC::sessionExpired));
    makeEngine();
    run(engine->toggle());
    ASSERT_EQ(engine->state(), DictationState::unavailable(A::sessionExpired));
    // Nothing starts while unavailable.
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::unavailable(A::sessionExpired));
    // The one capture belongs to the first press, which got as far as the session factory. The
    // second press was turned away before it created another.
    EXPECT_EQ(captures.size(), 1u);

    // Clear the error before the next press, or the start would run into the same expired session
    // again.
    sessionError = nullptr;
    run(engine->restoreAvailability());
    EXPECT_EQ(engine->state(), DictationState::idle());
    run(engine->toggle());
    EXPECT_EQ(engine->state(), DictationState::listening({}));
    // Outside `unavailable` the command changes nothing.
    const auto publishedBefore = published.size();
    run(engine->restoreAvailability());
    EXPECT_EQ(published.size(), publishedBefore);
}

// Lets a stop wait for its result, cancels it, and starts a second dictation before the first
// one's error is released. The error must then be dropped, not charged to the dictation now
// running.
TEST_F(AppCoordinatorFailureTest, ErrorOfAnEarlierDictationLeavesNoTrace)
{
    Gate finishing;
    clientOptions.finishGate = &finishing;
    // In the table this code records an incident and fails the dictation when it comes from the
    // pump, so an empty recorder and an unchanged state mean something here.
    clientOptions.finishError = std::make_exception_ptr(realtime(RC::protocolViolation));
    makeEngine();
    startListening();
    auto stopping = engine->toggle();
    ASSERT_TRUE(runUntil([&] { return finishing.waitingCount() == 1; }));
    EXPECT_TRUE(run(engine->cancel()));
    // Reset before the next start, so that the second dictation is set up without the gate and the
    // error meant for the first.
    clientOptions.finishGate = nullptr;
    clientOptions.finishError = nullptr;
    startListening(); // a new dictation is current when the old error arrives
    finishing.open();
    run(std::move(stopping));
    EXPECT_TRUE(recorder->incidents.empty());
    // This is the second dictation's state; had the old error been applied to it, the engine would
    // now show a failure.
    EXPECT_EQ(engine->state(), DictationState::listening({}));
}

} // namespace
} // namespace vantro::test
