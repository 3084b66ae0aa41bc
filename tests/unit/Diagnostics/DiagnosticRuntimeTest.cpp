/*
 * Drives DiagnosticRuntime and ProductDiagnosticRelay with fakes in place of the stores, service,
 * cache, builder and presenter. An incident given to the runtime goes to the coordinator, whose
 * presentation reaches the presenter as a view state, and an event is appended to the event store
 * afterwards. Gates in the fakes hold a step open so that a test can act in the middle of it, and
 * drain lets the pending work finish before results are compared. The relay tests follow insertion
 * events into the log and, for some of them, on to a target as incidents.
 */
#include "Diagnostics/DiagnosticRuntime.h"
#include "Diagnostics/ProductDiagnosticRelay.h"
#include "Support/FakeWallClock.h"

#include "DiagnosticFakes.h"
#include "support/EventLoop.h"
#include "Diagnostics/FakeDiagnosticIncidentRecorder.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::drain;
using test::runUntilFinished;
using Code = DiagnosticLifecycleStoreError::Code;
using State = std::optional<DiagnosticReportViewState>;

// Builds the kind of incident the runtime raises about itself: application category, lifecycle
// stage and no task. The code is the one part that varies.
DiagnosticIncident lifecycle(DiagnosticCode code)
{
    return { DiagnosticCategory::application, std::nullopt, DiagnosticStage::lifecycle, code };
}

// Owns the fakes and one runtime wired to them. Tests that need other fakes or a second launch
// build their own runtime from the same parts.
class DiagnosticRuntimeTest : public testing::Test {
protected:
    DiagnosticRuntimeTest()
    {
        // The raw pointer is taken before ownership moves into the runtime, because the unique_ptr
        // is empty after the move.
        auto presenter = std::make_unique<test::FakeReportPresenter>();
        m_presenter = presenter.get();
        auto coordinator = std::make_unique<DiagnosticReportCoordinator>(
            m_service, m_cache, m_builder, std::make_shared<FakeWallClock>());
        m_runtime = std::make_shared<DiagnosticRuntime>(
            std::move(coordinator), m_events, m_lifecycle, std::move(presenter));
        // Installing the presentation handler shows the coordinator's absent presentation.
        EXPECT_EQ(m_presenter->states, std::vector<State> { std::nullopt });
        // Drops that first absent state, so tests can compare the whole list with just what they
        // caused.
        m_presenter->states.clear();
    }

    // The coordinator shows one incident and can hold another behind it. These two helpers read
    // those places.
    std::optional<DiagnosticIncident> current() const { return m_runtime->coordinator().currentIncident(); }
    std::optional<DiagnosticIncident> queued() const { return m_runtime->coordinator().queuedIncident(); }

    std::shared_ptr<test::FakeReportService> m_service = std::make_shared<test::FakeReportService>();
    std::shared_ptr<test::FakeReportCache> m_cache = std::make_shared<test::FakeReportCache>();
    std::shared_ptr<test::FakeReportBuilder> m_builder = std::make_shared<test::FakeReportBuilder>();
    std::shared_ptr<test::FakeEventStore> m_events = std::make_shared<test::FakeEventStore>();
    std::shared_ptr<test::FakeLifecycleStore> m_lifecycle = std::make_shared<test::FakeLifecycleStore>();
    // Not owned: the runtime holds the presenter, so this is valid only while m_runtime lives.
    test::FakeReportPresenter* m_presenter = nullptr;
    std::shared_ptr<DiagnosticRuntime> m_runtime;
};

// Follows a launch that finds the previous run unfinished: the old cached report is purged, the
// run begins, and the abnormal exit becomes both a prompt and an event.
TEST_F(DiagnosticRuntimeTest, LaunchAfterAKillPromptsTheAbnormalExitOnceAndRecordsItsEvent)
{
    m_lifecycle->abnormal = true;
    m_cache->stored = test::sampleEnvelope(); // left by the previous run

    runUntilFinished(m_runtime->prepareForLaunch());
    runUntilFinished(m_runtime->prepareForLaunch()); // a second call starts nothing more
    drain();

    EXPECT_FALSE(m_cache->stored.has_value());
    // One purge and one begin after two calls show that the second prepareForLaunch did not repeat
    // the work.
    EXPECT_EQ(m_cache->purges, 1);
    EXPECT_EQ(m_lifecycle->calls, std::vector<std::string> { "begin" });
    EXPECT_TRUE(m_runtime->didBeginRun());
    EXPECT_EQ(current(), lifecycle(DiagnosticCode::abnormalExit));
    // The flag is true for an exit detected at launch. Incidents recorded during the run give
    // prompt(false), as the tests below expect.
    EXPECT_EQ(m_presenter->states, std::vector<State> { DiagnosticReportViewState::prompt(true) });
    ASSERT_EQ(m_events->appended.size(), 1);
    EXPECT_EQ(m_events->appended[0].code, DiagnosticCode::abnormalExit);

    // A normal end is written even though the run started with an abnormal exit, so the next
    // launch would not report this one.
    runUntilFinished(m_runtime->terminate());
    EXPECT_EQ(m_lifecycle->calls, (std::vector<std::string> { "begin", "end" }));
    EXPECT_FALSE(m_lifecycle->running);
}

TEST_F(DiagnosticRuntimeTest, LaunchAfterACleanQuitShowsNothing)
{
    runUntilFinished(m_runtime->prepareForLaunch());
    drain();
    EXPECT_TRUE(m_presenter->states.empty());
    EXPECT_TRUE(m_events->appended.isEmpty());
}

TEST_F(DiagnosticRuntimeTest, RecordPromptsFirstAndAppendsAContentFreeEventLater)
{
    // With the gate closed the append cannot complete, which separates what record does at once
    // from what it leaves for later.
    m_events->gate.close();
    const DiagnosticIncident incident { DiagnosticCategory::dictation, QUuid::createUuid(),
        DiagnosticStage::streamFinish, DiagnosticCode::protocolViolation };
    const QDateTime at = test::utc(2026, 3, 1, 9, 30, 15, 250);
    m_runtime->record(incident, at, 1200, 503);

    EXPECT_EQ(current(), incident);
    EXPECT_EQ(m_presenter->states, std::vector<State> { DiagnosticReportViewState::prompt(false) });
    EXPECT_TRUE(m_events->appended.isEmpty()); // not before record() has returned
    m_events->gate.open();
    drain();
    ASSERT_EQ(m_events->appended.size(), 1);
    // The event carries the time passed to record, not the time of the append: 09:30:15 and 250 ms
    // become 09:30:15.250Z. 1200 is the duration in milliseconds and 503 the HTTP status.
    EXPECT_EQ(m_events->appended[0],
        (DiagnosticEvent { test::stamp("2026-03-01T09:30:15.250Z"), incident.category, incident.taskId,
            incident.stage, incident.code, 1200, 503 }));
}

// Covers two store problems in one test. Both are queued behind the incident on screen instead of
// replacing it.
TEST_F(DiagnosticRuntimeTest, FailedAppendQueuesOneWriteFailureAndADamagedRingOneReadFailure)
{
    const DiagnosticIncident incident { DiagnosticCategory::insertion, std::nullopt,
        DiagnosticStage::eventDelivery, DiagnosticCode::pasteEventFailed };
    m_events->failAppend = true;
    m_runtime->record(incident);
    drain();
    EXPECT_EQ(current(), incident);
    // The write failure is raised but not appended itself; appending it to the same failing store
    // could raise another failure, and so on.
    EXPECT_EQ(queued(), lifecycle(DiagnosticCode::localStateWriteFailed));
    EXPECT_TRUE(m_events->appended.isEmpty()); // no event for the write failure itself

    // The first call discards the incident and brings forward the queued write failure, and the
    // second discards that. The next part needs both places empty.
    EXPECT_TRUE(runUntilFinished(m_runtime->notNow()));
    EXPECT_TRUE(runUntilFinished(m_runtime->notNow()));
    ASSERT_EQ(current(), std::nullopt);

    m_events->failAppend = false;
    // This outcome means the append succeeded after a damaged ring was replaced. The event is
    // therefore kept, and both records reach the store, but the damage still has to be reported.
    m_events->nextOutcome = DiagnosticEventAppendOutcome::replacedDamagedRing;
    m_runtime->record(incident);
    m_runtime->record(incident);
    drain();
    // The queued place holds the read failure and not the repeated incident, although that was
    // recorded before either append ran.
    EXPECT_EQ(queued(), lifecycle(DiagnosticCode::localStateReadFailed));
    EXPECT_EQ(m_events->appended.size(), 2);
}

TEST_F(DiagnosticRuntimeTest, LaunchFailuresBecomeLifecycleIncidents)
{
    // beginFailures lists the errors begin gives in order, each paired with whether the run marker
    // was written all the same. The remaining fields are what the launch must produce.
    struct Case {
        const char* name;
        bool failPurge;
        std::vector<std::pair<Code, bool>> beginFailures;
        std::vector<DiagnosticCode> raised;
        std::vector<std::string> calls;
        bool begun;
    };
    // A failed purge does not stop the launch, so begin is still called. For unreadable markers
    // the single listed failure is used up by the first begin; after discard the second succeeds,
    // giving three calls and a begun run.
    const Case cases[] = {
        { "purge fails", true, {}, { DiagnosticCode::localStateDeleteFailed }, { "begin" }, true },
        { "begin cannot write", false, { { Code::writeFailed, false } },
            { DiagnosticCode::localStateWriteFailed }, { "begin" }, false },
        // Wrote its marker but kept a stale clean-exit marker: begun, so a clean quit ends it.
        { "begin cannot delete", false, { { Code::deleteFailed, true } },
            { DiagnosticCode::localStateDeleteFailed }, { "begin" }, true },
        // Damaged markers: reported, removed, and this run begins afresh.
        { "markers unreadable", false, { { Code::readFailed, false } },
            { DiagnosticCode::localStateReadFailed }, { "begin", "discard", "begin" }, true },
    };
    // Each round gets a new cache and lifecycle store, so calls and failures from one case do not
    // count in the next. The fixture's own runtime keeps the earlier ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_cache = std::make_shared<test::FakeReportCache>();
        m_cache->failPurge = c.failPurge;
        m_lifecycle = std::make_shared<test::FakeLifecycleStore>();
        m_lifecycle->beginFailures = c.beginFailures;
        auto presenter = std::make_unique<test::FakeReportPresenter>();
        DiagnosticRuntime runtime(std::make_unique<DiagnosticReportCoordinator>(
                                      m_service, m_cache, m_builder, std::make_shared<FakeWallClock>()),
            m_events, m_lifecycle, std::move(presenter));
        runUntilFinished(runtime.prepareForLaunch());
        // Collects the current incident alone, so an expected list has at most one code.
        std::vector<DiagnosticCode> raised;
        if (const auto incident = runtime.coordinator().currentIncident())
            raised.push_back(incident->code);
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(m_lifecycle->calls, c.calls);
        EXPECT_EQ(runtime.didBeginRun(), c.begun);
        runUntilFinished(runtime.terminate());
        // Holds for the case that never began as well: there is no marker to remove, and none may
        // appear.
        EXPECT_EQ(m_lifecycle->running, false) << "the run marker stays after a clean quit";
    }
}

// Termination arrives while begin is suspended. The marker may be written by then, so terminate
// has to wait for the launch and end the run it started.
TEST_F(DiagnosticRuntimeTest, TerminateWaitsForACancelledLaunchAndEndsTheRunItBegan)
{
    m_lifecycle->beginGate.close();
    m_lifecycle->abnormal = true;
    auto launch = m_runtime->prepareForLaunch();
    // Waiting until begin is held at the gate makes sure that termination interrupts the launch
    // instead of coming before it.
    ASSERT_TRUE(test::runUntil([&] { return m_lifecycle->beginGate.waitingCount() == 1; }));

    auto terminate = m_runtime->terminate();
    // A second call while the first is still pending must also finish, without ending the run
    // twice: a single "end" is expected below.
    auto terminateAgain = m_runtime->terminate();
    m_lifecycle->beginGate.open();
    runUntilFinished(std::move(terminate));
    runUntilFinished(std::move(terminateAgain));
    runUntilFinished(std::move(launch));

    EXPECT_EQ(m_lifecycle->calls, (std::vector<std::string> { "begin", "end" }));
    EXPECT_FALSE(m_lifecycle->running);
    EXPECT_EQ(current(), std::nullopt); // no abnormal-exit prompt once termination began

    runUntilFinished(m_runtime->prepareForLaunch()); // after termination: nothing
    // Still the "begin" and "end" from before, so the late launch did not touch the store.
    EXPECT_EQ(m_lifecycle->calls.size(), 2u);
}

TEST_F(DiagnosticRuntimeTest, TerminateBeforeLaunchWritesNothingAndEndFailuresAreRaised)
{
    // No run was begun, so there is nothing to end. This runtime is now terminated and would
    // ignore a launch, which is why the second half builds another one.
    runUntilFinished(m_runtime->terminate());
    EXPECT_TRUE(m_lifecycle->calls.empty());

    auto presenter = std::make_unique<test::FakeReportPresenter>();
    DiagnosticRuntime runtime(std::make_unique<DiagnosticReportCoordinator>(
                                  m_service, m_cache, m_builder, std::make_shared<FakeWallClock>()),
        m_events, m_lifecycle, std::move(presenter));
    runUntilFinished(runtime.prepareForLaunch());
    m_lifecycle->endFailure = Code::writeFailed;
    runUntilFinished(runtime.terminate());
    // The failure to end the run is kept as the current incident, even though termination has
    // finished.
    EXPECT_EQ(runtime.coordinator().currentIncident(), lifecycle(DiagnosticCode::localStateWriteFailed));
}

// Follows the states a report passes through, first to success and then through a failure and a
// retry. Actions that do not fit the present state must leave the list of states unchanged.
TEST_F(DiagnosticRuntimeTest, PresentationsMapToViewStatesAndTheActionsDriveTheCoordinator)
{
    m_service->gate.close();
    m_runtime->record(lifecycle(DiagnosticCode::protocolViolation));
    m_runtime->done(); // not sent: nothing
    m_runtime->send();
    // Once the service is held at its gate the report is surely being sent, so the following done
    // tests that state and not the prompt.
    ASSERT_TRUE(test::runUntil([&] { return m_service->gate.waitingCount() == 1; }));
    m_runtime->done(); // sending: nothing
    m_service->gate.open();
    drain();
    m_runtime->done();
    // Five states in all: the two early calls to done add none, and the last one adds the absent
    // state after the report was sent.
    EXPECT_EQ(m_presenter->states,
        // Send publishes `sending`, and so does the upload step it runs.
        (std::vector<State> { DiagnosticReportViewState::prompt(false), DiagnosticReportViewState::sending(),
            DiagnosticReportViewState::sending(),
            DiagnosticReportViewState::sent(QStringLiteral("RV-ABCD2345")), std::nullopt }));

    m_service->fail = true;
    m_runtime->record(lifecycle(DiagnosticCode::protocolViolation));
    m_runtime->send();
    drain();
    EXPECT_EQ(m_presenter->states.back(), State(DiagnosticReportViewState::failed()));
    m_service->fail = false;
    // Retry sends the failed report again without a new incident. The service has been repaired
    // just before, so it now ends as sent.
    m_runtime->retry();
    drain();
    EXPECT_EQ(
        m_presenter->states.back(), State(DiagnosticReportViewState::sent(QStringLiteral("RV-ABCD2345"))));
}

// Checks the relay before a target is set, while it exists and after it is destroyed. The log is
// written in all three situations.
TEST(ProductDiagnosticRelayTest, LogsEveryInsertionEventAndRaisesFourAsIncidents)
{
    auto log = std::make_shared<FakeInsertionDiagnosticRecorder>();
    ProductDiagnosticRelay relay(log);
    relay.record(InsertionDiagnosticEvent::insertionTransactionBusy); // no target yet: logged, dropped
    EXPECT_EQ(log->events.size(), 1);

    auto target = std::make_shared<test::FakeDiagnosticIncidentRecorder>();
    relay.setTarget(target);
    for (InsertionDiagnosticEvent event : allInsertionDiagnosticEvents())
        relay.record(event);
    // One event from before the target was set plus the 25 in the full list.
    EXPECT_EQ(log->events.size(), 26);
    const auto insertion = [](DiagnosticStage stage, DiagnosticCode code) {
        return DiagnosticIncident { DiagnosticCategory::insertion, std::nullopt, stage, code };
    };
    // Order follows the list of events. The busy incident appears once, so the event recorded
    // before there was a target was not kept and delivered later.
    EXPECT_EQ(target->incidents,
        (std::vector<DiagnosticIncident> {
            insertion(DiagnosticStage::clipboardTransaction, DiagnosticCode::insertionTransactionBusy),
            insertion(DiagnosticStage::clipboardTransaction, DiagnosticCode::pasteboardSnapshotFailed),
            insertion(DiagnosticStage::clipboardTransaction, DiagnosticCode::pasteboardWriteFailed),
            insertion(DiagnosticStage::eventDelivery, DiagnosticCode::pasteEventFailed),
        }));
    // Insertion events have no duration or HTTP status to pass on, so both must be absent rather
    // than zero.
    for (std::size_t i = 0; i < target->incidents.size(); ++i) {
        EXPECT_EQ(target->durations[i], std::nullopt);
        EXPECT_EQ(target->statuses[i], std::nullopt);
    }

    // Incidents pass unchanged while the target exists and are dropped once it is gone.
    const DiagnosticIncident incident { DiagnosticCategory::customASR, std::nullopt,
        DiagnosticStage::providerRequest, DiagnosticCode::internalError };
    const QDateTime at = test::utc(2026, 3, 1);
    relay.record(incident, at, 5, 404);
    EXPECT_EQ(target->incidents.back(), incident);
    EXPECT_EQ(target->times.back(), at);
    EXPECT_EQ(target->durations.back(), 5);
    EXPECT_EQ(target->statuses.back(), 404);
    // This releases the test's reference. The incidents after it can be dropped only if the relay
    // does not keep the target alive itself.
    target.reset();
    relay.record(incident, at);
    relay.record(InsertionDiagnosticEvent::pasteEventFailed);
    // The total grows from 26 to 27 for the last insertion event. The two incidents passed
    // directly to the relay are not logged.
    EXPECT_EQ(log->events.size(), 27);
}

} // namespace
} // namespace vantro
