/*
 * Tests the flow that prompts for an incident, sends a report about it and moves on to the next
 * one. One incident is current and one may wait behind it; send builds a report, caches it,
 * uploads it and deletes the cached copy, while retry uploads the cached copy again. Fakes for the
 * service, cache and builder count calls, fail on request and can hold a step at a gate, so that
 * the tests can act while an operation is suspended. The time comes from a fake clock that the
 * tests move by hand.
 */
#include "Diagnostics/DiagnosticReportCoordinator.h"
#include "Support/FakeWallClock.h"

#include "DiagnosticFakes.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using P = DiagnosticReportPresentation;

// The incidents made here differ just in their code, so comparing with one of them tells which is
// current.
DiagnosticIncident incident(DiagnosticCode code)
{
    return { DiagnosticCategory::dictation, std::nullopt, DiagnosticStage::audioPump, code };
}

// The members are public because the lambdas in the failure table reach them through a reference
// to this class. Protected access through a base reference is not allowed from a derived test.
class DiagnosticReportCoordinatorTest : public testing::Test {
public:
    DiagnosticReportCoordinatorTest()
    {
        m_clock->set(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(m_now.toMSecsSinceEpoch())));
        m_coordinator.setPresentationHandler(
            [this](const DiagnosticReportCoordinator::Presentation& p) { m_shown.push_back(p); });
        // Installing a handler can already deliver the current presentation, as the last test
        // shows for a prompt, so the list is emptied to hold what a test itself causes.
        m_shown.clear();
    }

    void advance(std::chrono::seconds by) { m_clock->advance(by); }

    QDateTime m_now = test::utc(2026, 3, 1, 10);
    std::shared_ptr<FakeWallClock> m_clock = std::make_shared<FakeWallClock>();
    std::shared_ptr<test::FakeReportService> m_service = std::make_shared<test::FakeReportService>();
    std::shared_ptr<test::FakeReportCache> m_cache = std::make_shared<test::FakeReportCache>();
    std::shared_ptr<test::FakeReportBuilder> m_builder = std::make_shared<test::FakeReportBuilder>();
    // Members are initialized in the order they are declared, so the clock and the fakes have to
    // stand above the coordinator that receives them.
    DiagnosticReportCoordinator m_coordinator { m_service, m_cache, m_builder, m_clock };
    std::vector<DiagnosticReportCoordinator::Presentation> m_shown;
};

TEST_F(DiagnosticReportCoordinatorTest, OneCurrentOneQueuedAndTheRestDropped)
{
    m_coordinator.enqueue(incident(DiagnosticCode::audioBufferOverflow), m_now);
    m_coordinator.enqueue(incident(DiagnosticCode::audioConversionFailed), m_now.addSecs(1));
    m_coordinator.enqueue(incident(DiagnosticCode::captureInternalFailure), m_now.addSecs(2));
    EXPECT_EQ(m_shown, (std::vector<DiagnosticReportCoordinator::Presentation> { P::prompt() }));

    EXPECT_TRUE(runUntilFinished(m_coordinator.discard()));
    EXPECT_EQ(m_coordinator.currentIncident(), incident(DiagnosticCode::audioConversionFailed));
    EXPECT_EQ(m_coordinator.currentOccurredAt(), m_now.addSecs(1));
    // The handler sees an empty presentation between the two prompts, so the window closes for the
    // first incident before it opens for the next. The time checked above is the second incident's
    // own, one second after the first, not the time at which it became current.
    EXPECT_EQ(m_shown,
        (std::vector<DiagnosticReportCoordinator::Presentation> { P::prompt(), std::nullopt, P::prompt() }));

    // Nothing follows the second discard, which shows that the third incident was not kept.
    EXPECT_TRUE(runUntilFinished(m_coordinator.discard()));
    EXPECT_EQ(m_coordinator.presentation(), std::nullopt);
    EXPECT_EQ(m_coordinator.currentIncident(), std::nullopt);
}

TEST_F(DiagnosticReportCoordinatorTest, SendBuildsCachesUploadsAndShowsTheNumberThenDoneFinishes)
{
    m_coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
    m_coordinator.enqueue(incident(DiagnosticCode::audioBufferOverflow), m_now);
    // With the gate closed the upload stops halfway, and the lines up to its opening run against a
    // send in progress.
    m_service->gate.close();
    // Moves the clock away from the time of the incident, so that the consent time checked below
    // can be told apart: it must be m_now plus 30 seconds, the moment of sending.
    advance(std::chrono::seconds(30));

    // A QCoro task starts running when it is called, not when it is awaited. The first send is
    // thus already under way when the second is made.
    auto first = m_coordinator.send();
    auto second = m_coordinator.send(); // ignored: already sending
    EXPECT_EQ(m_coordinator.presentation(), P::sending());
    // The cache check below has a meaning only once the upload has been reached, so the test waits
    // until the service is held at its gate.
    ASSERT_TRUE(runUntil([&] { return m_service->gate.waitingCount() == 1; }));
    EXPECT_TRUE(m_cache->stored.has_value()); // cached before the upload
    EXPECT_FALSE(runUntilFinished(m_coordinator.discard())); // Not Now while sending does nothing
    m_coordinator.finishSent(); // Done while sending does nothing
    EXPECT_EQ(m_coordinator.presentation(), P::sending());

    m_service->gate.open();
    runUntilFinished(std::move(first));
    runUntilFinished(std::move(second));
    EXPECT_EQ(m_builder->calls, 1);
    EXPECT_EQ(m_service->submitted.size(), 1u);
    EXPECT_EQ(m_builder->built[0].consent.confirmedAt, DiagnosticTimestamp::fromDate(m_now.addSecs(30)));
    EXPECT_FALSE(m_cache->stored.has_value()); // removed before `sent` is shown
    EXPECT_EQ(m_coordinator.presentation(), P::sent(QStringLiteral("RV-ABCD2345")));
    EXPECT_FALSE(runUntilFinished(m_coordinator.discard()));

    m_coordinator.finishSent();
    EXPECT_EQ(m_coordinator.presentation(), P::prompt());
    EXPECT_EQ(m_coordinator.currentIncident(), incident(DiagnosticCode::audioBufferOverflow));
}

TEST_F(DiagnosticReportCoordinatorTest, FailuresOfEachStepEndInFailed)
{
    struct Case {
        const char* name;
        std::function<void(DiagnosticReportCoordinatorTest&)> arrange;
        bool cachedAfter;
    };
    // The last column tells whether a retry would find a report. The first two cases fail before
    // anything is stored; the other three fail after the save and leave the copy. An answer that
    // names another report counts as a failure, and so does a copy that cannot be deleted after a
    // successful upload.
    const Case cases[] = {
        { "build fails", [](auto& t) { t.m_builder->fail = true; }, false },
        { "cache refuses", [](auto& t) { t.m_cache->failSave = true; }, false },
        { "upload fails", [](auto& t) { t.m_service->fail = true; }, true },
        { "another report acknowledged", [](auto& t) { t.m_service->otherReportId = true; }, true },
        { "cached copy cannot be removed", [](auto& t) { t.m_cache->failRemove = true; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes keep one case's failure from reaching the next. arrange has to run after this,
        // since it changes whatever the members point to, and m_coordinator still holds the old
        // fakes, hence the local coordinator.
        m_service = std::make_shared<test::FakeReportService>();
        m_cache = std::make_shared<test::FakeReportCache>();
        m_builder = std::make_shared<test::FakeReportBuilder>();
        DiagnosticReportCoordinator coordinator(m_service, m_cache, m_builder, m_clock);
        c.arrange(*this);
        coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
        runUntilFinished(coordinator.send());
        EXPECT_EQ(coordinator.presentation(), P::failed());
        EXPECT_EQ(m_cache->stored.has_value(), c.cachedAfter);
    }
}

TEST_F(DiagnosticReportCoordinatorTest, RetrySendsTheSameReportAgain)
{
    m_coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
    m_service->fail = true;
    runUntilFinished(m_coordinator.send());
    ASSERT_EQ(m_coordinator.presentation(), P::failed());

    m_service->fail = false;
    runUntilFinished(m_coordinator.retry());
    EXPECT_EQ(m_coordinator.presentation(), P::sent(QStringLiteral("RV-ABCD2345")));
    ASSERT_EQ(m_service->submitted.size(), 2u);
    // The whole envelopes must be equal, report id included. Building a new report for the retry
    // would also raise the builder's count, which has to stay at 1.
    EXPECT_EQ(m_service->submitted[0], m_service->submitted[1]);
    EXPECT_EQ(m_builder->calls, 1);
    runUntilFinished(m_coordinator.retry()); // not failed: nothing
    EXPECT_EQ(m_service->submitted.size(), 2u);
}

TEST_F(DiagnosticReportCoordinatorTest, RetryAfterABuildFailureFailsWithoutARequestUntilNotNow)
{
    m_coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
    m_builder->fail = true;
    runUntilFinished(m_coordinator.send());
    // Retry reads the cache and does not go back to the builder. Nothing was stored, so the one
    // load comes back empty and the state stays failed; leaving it takes a discard.
    runUntilFinished(m_coordinator.retry());
    EXPECT_EQ(m_coordinator.presentation(), P::failed());
    EXPECT_TRUE(m_service->submitted.empty());
    EXPECT_EQ(m_cache->loads, 1);

    EXPECT_TRUE(runUntilFinished(m_coordinator.discard()));
    EXPECT_EQ(m_coordinator.presentation(), std::nullopt);
}

TEST_F(DiagnosticReportCoordinatorTest, NotNowKeepsTheWindowWhenTheCachedReportCannotBeDeletedAndRunsOnce)
{
    m_coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
    m_cache->failRemove = true;
    // Discard deletes the cached copy before it drops the incident, even when nothing has been
    // sent yet. A refused delete therefore keeps the prompt and returns false.
    EXPECT_FALSE(runUntilFinished(m_coordinator.discard()));
    EXPECT_EQ(m_coordinator.presentation(), P::prompt());

    m_cache->failRemove = false;
    // Holds the first discard inside the delete, so the calls after it meet an operation that is
    // still running.
    m_cache->removeGate.close();
    auto first = m_coordinator.discard();
    auto second = m_coordinator.discard();
    auto send = m_coordinator.send(); // Send does nothing while Not Now runs
    // Awaited while the gate is still closed: the second discard must return false at once, and
    // one that waited for the first would not finish here.
    EXPECT_FALSE(runUntilFinished(std::move(second)));
    m_cache->removeGate.open();
    EXPECT_TRUE(runUntilFinished(std::move(first)));
    runUntilFinished(std::move(send));
    // One delete is the refused attempt at the start and one belongs to the gated discard. The
    // ignored second call adds none.
    EXPECT_EQ(m_cache->removes, 2);
    EXPECT_EQ(m_builder->calls, 0);
    EXPECT_EQ(m_coordinator.presentation(), std::nullopt);
}

TEST_F(DiagnosticReportCoordinatorTest, IncidentsAndReportsOlderThanSevenDaysFinishSilently)
{
    // Send more than seven days after the incident: nothing built, the queued one prompted.
    m_coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
    m_coordinator.enqueue(incident(DiagnosticCode::audioBufferOverflow), m_now.addDays(7));
    // Seven days are 604800 seconds, so this goes one second past the limit. The first incident is
    // now 604801 seconds old and expired, while the second, dated seven days later, is one second
    // old.
    advance(std::chrono::seconds(604801));
    runUntilFinished(m_coordinator.send());
    EXPECT_EQ(m_builder->calls, 0);
    EXPECT_EQ(m_coordinator.presentation(), P::prompt());
    EXPECT_EQ(m_coordinator.currentIncident(), incident(DiagnosticCode::audioBufferOverflow));

    // A stored report that has expired by the time of Retry is deleted and never sent.
    m_service->fail = true;
    // The failed upload leaves the second incident's report in the cache, which the retry below
    // needs.
    runUntilFinished(m_coordinator.send());
    ASSERT_EQ(m_coordinator.presentation(), P::failed());
    // The second incident was one second old, so it is now 604802 seconds old and past the limit
    // too.
    advance(std::chrono::seconds(604801));
    m_service->fail = false;
    runUntilFinished(m_coordinator.retry());
    // The single submission is the failed one from before; the retry adds none and deletes the
    // copy.
    EXPECT_EQ(m_service->submitted.size(), 1u);
    EXPECT_FALSE(m_cache->stored.has_value());
    EXPECT_EQ(m_coordinator.presentation(), std::nullopt);
}

TEST_F(DiagnosticReportCoordinatorTest, HandlerInstalledOnAPromptSeesItAtOnce)
{
    m_coordinator.enqueue(incident(DiagnosticCode::protocolViolation), m_now);
    std::vector<DiagnosticReportCoordinator::Presentation> seen;
    m_coordinator.setPresentationHandler([&](const auto& p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<DiagnosticReportCoordinator::Presentation> { P::prompt() }));
}

} // namespace
} // namespace vantro
