/*
 * Drives BillingCoordinator through refreshes against a fake service and checks which results are
 * stored, hidden, dropped or cleared. An answer queued with answer or answerError completes a call
 * by itself, while a call without one waits in held until the test completes it, which lets a test
 * choose the order of arrival. A refresh fetches offer and status, refreshUsage fetches the status
 * alone, and refreshMembershipContext can go on to discover the current order. Clearing the
 * coordinator starts a new generation, in which discovery runs again.
 */
#include "BillingCoordinatorFixture.h"

namespace vantro::billing_test {
namespace {

TEST_F(BillingCoordinatorTest, StartsEmpty)
{
    EXPECT_EQ(coordinator->offer(), std::nullopt);
    EXPECT_EQ(coordinator->status(), std::nullopt);
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::idle);
    EXPECT_FALSE(coordinator->isRefreshing());
    EXPECT_FALSE(coordinator->isPaymentPresented());
    EXPECT_EQ(coordinator->error(), std::nullopt);
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), std::nullopt);
}

// Both tasks run up to their fetches as soon as they are called, so the second refresh finds the
// first one in flight and joins it instead of sending its own calls.
TEST_F(BillingCoordinatorTest, ConcurrentRefreshesShareOneFetchOfEach)
{
    QCoro::Task<> first = coordinator->refresh();
    QCoro::Task<> second = coordinator->refresh();
    EXPECT_TRUE(coordinator->isRefreshing());
    // These two are assertions, not expectations, because the test indexes element 0 of the held
    // calls further down.
    ASSERT_EQ(service->count(offerOp), 1);
    ASSERT_EQ(service->count(statusOp), 1);
    // Only the status has arrived here. The refresh has to stay unfinished until the offer is in
    // as well, whichever of the two comes first.
    service->held(statusOp)[0]->succeed(trialStatus());
    settle();
    EXPECT_FALSE(first.isReady());
    EXPECT_TRUE(coordinator->isRefreshing());
    service->held(offerOp)[0]->succeed(sampleOffer());
    finish(std::move(first));
    finish(std::move(second));
    EXPECT_FALSE(coordinator->isRefreshing());
    EXPECT_EQ(coordinator->offer(), sampleOffer());
    EXPECT_EQ(coordinator->status(), trialStatus());
    EXPECT_EQ(coordinator->statusForDisplay(), trialStatus());

    // A finished refresh is not kept: the next one fetches again.
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    finish(coordinator->refresh());
    // One shared fetch from the two concurrent refreshes plus one from the later refresh makes 2.
    EXPECT_EQ(service->count(offerOp), 2);
}

// The usage refresh sends status call 0 and the full refresh sends call 1, which is answered
// first. Whatever call 0 then brings, a trial status or a failure, must change neither the newer
// status nor the status error.
TEST_F(BillingCoordinatorTest, OvertakenUsageResultIsDropped)
{
    for (const bool usageSucceeds : { true, false }) {
        SCOPED_TRACE(usageSucceeds);
        QCoro::Task<> usage = coordinator->refreshUsage();
        QCoro::Task<> refreshing = coordinator->refresh();
        // The copied list keeps index 0 on the usage call and index 1 on the refresh call, even
        // after one of them has finished.
        const auto statusCalls = service->held(statusOp);
        // Two waiting calls mean that a refresh does not join a running usage refresh. The second
        // pass also expects exactly 2, so calls finished in the first pass must be gone from the
        // held list.
        ASSERT_EQ(statusCalls.size(), 2);
        statusCalls[1]->succeed(membershipStatus());
        service->held(offerOp)[0]->succeed(sampleOffer());
        finish(std::move(refreshing));
        if (usageSucceeds)
            statusCalls[0]->succeed(trialStatus());
        else
            statusCalls[0]->fail(Code::serviceUnavailable);
        finish(std::move(usage));
        EXPECT_EQ(coordinator->status(), membershipStatus());
        EXPECT_EQ(coordinator->statusError(), std::nullopt);
    }
}

TEST_F(BillingCoordinatorTest, UsageRefreshTouchesOnlyTheStatus)
{
    service->answerError(offerOp, Code::rateLimited);
    service->answer(statusOp, trialStatus());
    finish(coordinator->refresh());
    // No offer answer is queued this time. The offer error of the first refresh must survive, and
    // the offer count must stay at 1.
    service->answer(statusOp, membershipStatus(BillingEntitlementState::exhausted));
    finish(coordinator->refreshUsage());
    EXPECT_EQ(coordinator->status(), membershipStatus(BillingEntitlementState::exhausted));
    EXPECT_EQ(coordinator->offerError(), BillingServiceError(Code::rateLimited));
    EXPECT_EQ(service->count(offerOp), 1);
}

TEST_F(BillingCoordinatorTest, SignInErrorClearsEverythingAndDropsTheRestOfTheRefresh)
{
    // Starts from a stored order, so that the clearing below has something to remove.
    prepareDiscovered(pendingOrder());
    int clearedSignals = 0;
    // Connected after the preparation, so the counter sees only the signal sent by the clearing,
    // which must come exactly once.
    QObject::connect(coordinator.get(), &BillingCoordinator::orderChanged, [&] { ++clearedSignals; });

    QCoro::Task<> refreshing = coordinator->refresh();
    service->held(offerOp)[0]->fail(Code::sessionExpired);
    // Checked straight after the failure, without settle(): the state has to be gone before the
    // status call of the same refresh is dealt with.
    EXPECT_EQ(coordinator->operationError(), BillingServiceError(Code::sessionExpired));
    EXPECT_EQ(coordinator->offer(), std::nullopt);
    EXPECT_EQ(coordinator->status(), std::nullopt);
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::idle);
    EXPECT_FALSE(coordinator->isRefreshing());
    EXPECT_EQ(clearedSignals, 1);
    // The status fetch of the same refresh was cancelled with it; an answer changes nothing.
    if (!service->held(statusOp).isEmpty())
        service->held(statusOp)[0]->succeed(trialStatus());
    // The task still has to run to its end although its refresh was abandoned, or a caller
    // awaiting it would hang.
    finish(std::move(refreshing));
    EXPECT_EQ(coordinator->status(), std::nullopt);
    EXPECT_EQ(coordinator->error(), BillingServiceError(Code::sessionExpired));

    // A new generation discovers the current order again.
    prepareDiscovered(std::nullopt);
}

// status() keeps the last good value through a failure, while statusForDisplay() is empty as long
// as a status error is set. Callers that show the status therefore cannot present an outdated one
// as current.
TEST_F(BillingCoordinatorTest, StatusFailureKeepsTheOldStatusButHidesIt)
{
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    finish(coordinator->refresh());
    service->answerError(statusOp, Code::serviceUnavailable);
    finish(coordinator->refreshUsage());
    EXPECT_EQ(coordinator->status(), trialStatus());
    EXPECT_EQ(coordinator->statusError(), BillingServiceError(Code::serviceUnavailable));
    EXPECT_EQ(coordinator->statusForDisplay(), std::nullopt);

    // Here the fetch succeeds, so the value is stored and the error goes away, yet the unavailable
    // state alone is enough to hide it from display.
    BillingStatus unavailable = trialStatus();
    unavailable.state = BillingEntitlementState::unavailable;
    service->answer(statusOp, unavailable);
    finish(coordinator->refreshUsage());
    EXPECT_EQ(coordinator->status(), unavailable);
    EXPECT_EQ(coordinator->statusError(), std::nullopt);
    EXPECT_EQ(coordinator->statusForDisplay(), std::nullopt);
}

TEST_F(BillingCoordinatorTest, ClearingDuringARefreshSilencesItsResults)
{
    QCoro::Task<> refreshing = coordinator->refresh();
    // Taken before the clearing, so the test still has the call in hand if the service no longer
    // lists it afterwards.
    const auto offerCall = service->held(offerOp)[0];
    coordinator->clearSensitiveState();
    EXPECT_FALSE(coordinator->isRefreshing());
    // Clearing may already have finished the call, and only an unfinished one is answered. In both
    // cases the offer must stay empty.
    if (!offerCall->isFinished())
        offerCall->succeed(sampleOffer());
    finish(std::move(refreshing));
    // Gives any late continuation a chance to run before the final checks.
    settle();
    EXPECT_EQ(coordinator->offer(), std::nullopt);
    EXPECT_FALSE(coordinator->isRefreshing());
}

TEST_F(BillingCoordinatorTest, ErrorPrefersOperationThenStatusThenOffer)
{
    service->answerError(offerOp, Code::priceUnavailable);
    service->answerError(statusOp, Code::rateLimited);
    // Offer and status both fail here, so error() has to choose, and it reports the status error.
    finish(coordinator->refresh());
    EXPECT_EQ(coordinator->offerError(), BillingServiceError(Code::priceUnavailable));
    EXPECT_EQ(coordinator->error(), BillingServiceError(Code::rateLimited));

    // The purchase refreshes first (offer absent), then fails to create: an operation error.
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answer(currentOp, noOrder());
    service->answerError(createOp, Code::membershipActive);
    finish(coordinator->beginPurchase());
    // The operation error from the purchase has to outlive a later usage refresh and still rank
    // above the new status error.
    service->answerError(statusOp, Code::rateLimited);
    finish(coordinator->refreshUsage());
    EXPECT_EQ(coordinator->statusError(), BillingServiceError(Code::rateLimited));
    EXPECT_EQ(coordinator->error(), BillingServiceError(Code::membershipActive));
}

// The first round has a status but no offer. In the second the offer arrives and the status of the
// first round is still stored, so the status error alone must hold discovery back.
TEST_F(BillingCoordinatorTest, MembershipContextDiscoversOnlyWithOfferStatusAndNoError)
{
    service->answerError(offerOp, Code::serviceUnavailable);
    service->answer(statusOp, trialStatus());
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(service->count(currentOp), 0);

    service->answer(offerOp, sampleOffer());
    service->answerError(statusOp, Code::rateLimited);
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(service->count(currentOp), 0);
}

// A failed discovery does not use up the generation's single attempt, so the next context refresh
// asks again. A successful one does, even when it finds no order.
TEST_F(BillingCoordinatorTest, DiscoveryOncePerGenerationAndRetriedAfterAFailure)
{
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answerError(currentOp, Code::rateLimited);
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(coordinator->orderSynchronizationError(), BillingServiceError(Code::rateLimited));
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);

    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answer(currentOp, noOrder());
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(service->count(currentOp), 2);
    EXPECT_EQ(coordinator->orderSynchronizationError(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::synchronizing);

    // No answer is queued for the current order, because this round must not ask for it; the count
    // stays at 2.
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(service->count(currentOp), 2);

    // Concurrent discoveries share one fetch.
    coordinator->clearSensitiveState();
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    QCoro::Task<> first = coordinator->refreshMembershipContext();
    QCoro::Task<> second = coordinator->refreshMembershipContext();
    // Lets both tasks get past their refresh and reach discovery, where only one call may be
    // waiting.
    settle();
    ASSERT_EQ(service->held(currentOp).size(), 1);
    service->held(currentOp)[0]->succeed(current(pendingOrder()));
    finish(std::move(first));
    finish(std::move(second));
    // Two fetches before the clearing and one shared fetch after it.
    EXPECT_EQ(service->count(currentOp), 3);
    EXPECT_EQ(coordinator->order(), pendingOrder());
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
}

// Pending orders are kept as found, while settled ones are stored in the form that reduced()
// gives. A paid order maps to activatingMembership and not to success, since the status fetched
// with it is still the trial.
TEST_F(BillingCoordinatorTest, DiscoveredOrdersAreStoredByTheirState)
{
    struct Row {
        BillingOrder found;
        BillingOrder stored;
        State state;
    };
    const QList<Row> rows {
        { pendingOrder(), pendingOrder(), State::qrReady },
        { pendingOrder('Z', false), pendingOrder('Z', false), State::unconfirmed },
        { settledOrder(BillingOrderState::paid), reduced(settledOrder(BillingOrderState::paid)),
            State::activatingMembership },
        { settledOrder(BillingOrderState::expired), reduced(settledOrder(BillingOrderState::expired)),
            State::expired },
        { settledOrder(BillingOrderState::paymentException),
            reduced(settledOrder(BillingOrderState::paymentException)), State::paymentException },
        { settledOrder(BillingOrderState::refunded), reduced(settledOrder(BillingOrderState::refunded)),
            State::unavailable },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.found.description().toStdString());
        // Starts a new generation for each row; otherwise discovery would run for the first row
        // only.
        coordinator->clearSensitiveState();
        // The service counts calls over all rows, so each row compares against the numbers it
        // started with.
        const qsizetype statusFetches = service->count(statusOp);
        const qsizetype discoveries = service->count(currentOp);
        service->answer(offerOp, sampleOffer());
        service->answer(statusOp, trialStatus());
        service->answer(currentOp, current(row.found));
        finish(coordinator->refreshMembershipContext());
        EXPECT_EQ(service->count(currentOp), discoveries + 1);
        EXPECT_EQ(coordinator->order(), row.stored);
        EXPECT_EQ(coordinator->paymentState(), row.state);
        EXPECT_FALSE(coordinator->isPaymentPresented());
        // A discovered paid order is stored without a status refresh of its own.
        EXPECT_EQ(service->count(statusOp), statusFetches + 1);
    }
}

} // namespace
} // namespace vantro::billing_test
