/*
 * Tests how the billing coordinator follows a pending order once its payment dialog is open: the
 * polls two seconds apart, the 60 s of polling after closing, the recovery of a QR code, and late
 * answers after a clearing or destruction. A test queues answers on the scripted service, starts a
 * coordinator task, then drives it by finishing the task or moving the fake clock. A call with no
 * queued answer stays held, so a test can look at the state in between and answer it later. Call
 * counts add up over a whole test, which is why some tests take a baseline first.
 */
#include "BillingCoordinatorFixture.h"

namespace vantro::billing_test {
namespace {

// Shared start for the follow-up tests: discovery has found a pending order, the dialog is open
// and the helper has not moved the clock, so polls fall due 2 s, 4 s and so on after opening.
class BillingFollowUpTest : public BillingCoordinatorTest {
protected:
    // The dialog open on a pending order (with or without a link), polling.
    void openOnPendingOrder(bool withLink = true)
    {
        // The three answers are queued before the purchase starts, because it fetches offer,
        // status and current order in one run. Finding a pending order there means no createOrder
        // answer is needed.
        service->answer(offerOp, sampleOffer());
        service->answer(statusOp, trialStatus());
        service->answer(currentOp, current(pendingOrder('Z', withLink)));
        finish(coordinator->beginPurchase());
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // with its own expectations.
        ASSERT_TRUE(coordinator->isPaymentPresented());
    }

    // Recovers the QR code of a pending order with the dialog open or closed, and counts the
    // polls that follow in the next 70 s.
    qsizetype recoverAndCountPolls(bool dialogOpen)
    {
        openOnPendingOrder(false);
        if (!dialogOpen)
            coordinator->closePayment();
        // Taken before the recovery and compared afterwards: a recovery must neither extend nor
        // drop the follow-up deadline, whether the dialog is open or closed.
        const std::optional<QDateTime> deadline = coordinator->backgroundFollowUpUntil();
        BillingOrder due = pendingOrder('Z', false);
        // Puts the service's time exactly at the recovery time, the earliest moment at which the
        // inline action may recover the code.
        due.serverTime = *due.codeURLRecoveryAvailableAt;
        // The action fetches the order first and decides from that answer. No recoverOrder answer
        // is queued, so the recovery stays held and the restoring state can be seen.
        service->answer(orderOp, due);
        QCoro::Task<> action = coordinator->handlePaymentInlineAction();
        settle();
        EXPECT_EQ(service->held(recoverOp).size(), 1);
        EXPECT_EQ(coordinator->paymentState(), State::restoring);
        // A second inline action while the recovery runs makes no call of its own.
        QCoro::Task<> second = coordinator->handlePaymentInlineAction();
        settle();
        // The baseline is taken after the action's own fetch, so the returned number holds just
        // the polls that follow the recovery.
        const qsizetype fetches = service->count(orderOp);
        // The ASSERT macros need a void function and this one returns a count, so an empty list is
        // guarded against here before it is indexed.
        if (!service->held(recoverOp).isEmpty())
            service->held(recoverOp)[0]->succeed(pendingOrder());
        finish(std::move(action));
        finish(std::move(second));
        EXPECT_EQ(service->count(orderOp), fetches);
        EXPECT_EQ(service->count(recoverOp), 1);
        EXPECT_EQ(coordinator->paymentState(), State::qrReady);
        EXPECT_EQ(coordinator->backgroundFollowUpUntil(), deadline);
        // At one poll every 2 s, 70 s has room for 35 polls, so 40 answers leave none of them held
        // for want of an answer.
        for (int poll = 0; poll < 40; ++poll)
            service->answer(orderOp, pendingOrder());
        advance(70s);
        return service->count(orderOp) - fetches;
    }
};

TEST_F(BillingFollowUpTest, PollingStartsTwoSecondsAfterOpeningAndSurvivesFailures)
{
    openOnPendingOrder();
    // One millisecond short of the 2 s interval, to pin the moment of the first poll from both
    // sides.
    advance(1999ms);
    EXPECT_EQ(service->count(orderOp), 0);
    service->answerError(orderOp, Code::serviceUnavailable);
    advance(1ms);
    EXPECT_EQ(service->count(orderOp), 1);
    EXPECT_EQ(coordinator->paymentState(), State::qrReady) << "a valid link stays on screen";
    EXPECT_EQ(coordinator->orderSynchronizationError(), BillingServiceError(Code::serviceUnavailable));

    // The next poll follows the interval after the failed one.
    service->answer(orderOp, pendingOrder());
    // The failed poll came at 2000 ms, so the next is due at 4000 ms; this stops at 3999 ms. A
    // failure neither shortens nor lengthens the interval.
    advance(1999ms);
    EXPECT_EQ(service->count(orderOp), 1);
    advance(1ms);
    EXPECT_EQ(service->count(orderOp), 2);
    EXPECT_EQ(coordinator->orderSynchronizationError(), std::nullopt);

    // A failed background poll of an order without a link leaves the dialog's state alone.
    EXPECT_EQ(service->calls(orderOp)[0]->orderID, sampleOrderID().rawValue());
}

TEST_F(BillingFollowUpTest, FailedPollWithoutALinkLeavesTheStateAlone)
{
    openOnPendingOrder(false);
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);
    service->answerError(orderOp, Code::rateLimited);
    advance(2s);
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);
    service->answerError(orderOp, Code::rateLimited);
    // The same failure through an explicit synchronisation instead of a timed poll: the state must
    // come back to unconfirmed, with the failure reported in the synchronisation error.
    finish(coordinator->synchronizeKnownOrder(true));
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);
    EXPECT_EQ(coordinator->orderSynchronizationError(), BillingServiceError(Code::rateLimited));
}

TEST_F(BillingFollowUpTest, PollFindingThePaymentConfirmsItAndStops)
{
    openOnPendingOrder();
    service->answer(orderOp, settledOrder(BillingOrderState::paid));
    advance(2s);
    EXPECT_EQ(coordinator->paymentState(), State::activatingMembership);
    // The status answer is left out on purpose: the paid order triggers a status fetch, and while
    // that is held the state is activatingMembership. Success needs the membership in the status,
    // not just the paid order.
    ASSERT_EQ(service->held(statusOp).size(), 1);
    service->held(statusOp)[0]->succeed(membershipStatus());
    settle();
    EXPECT_EQ(coordinator->paymentState(), State::success);
    EXPECT_EQ(coordinator->status(), membershipStatus());
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), std::nullopt);
    // Ten seconds would hold five more polls, so a count still at 1 shows that the polling has
    // ended.
    advance(10s);
    EXPECT_EQ(service->count(orderOp), 1);
}

TEST_F(BillingFollowUpTest, PollingEndsWhenTheOrderIsGoneOrNoLongerPending)
{
    for (const BillingOrderState state :
        { BillingOrderState::expired, BillingOrderState::paymentException, BillingOrderState::refunded }) {
        SCOPED_TRACE(billingOrderStateRawValues.rawValue(state).toStdString());
        // Discovery does not repeat within a generation once it has found an order, so the state
        // is cleared to let the next pass discover its pending order afresh.
        coordinator->clearSensitiveState();
        openOnPendingOrder();
        // Fetches of the earlier passes are still counted, so each pass compares with its own
        // starting number.
        const qsizetype fetches = service->count(orderOp);
        service->answer(orderOp, settledOrder(state));
        advance(2s);
        EXPECT_EQ(service->count(orderOp), fetches + 1);
        EXPECT_NE(coordinator->paymentState(), State::qrReady);
        advance(10s);
        EXPECT_EQ(service->count(orderOp), fetches + 1);
    }
}

TEST_F(BillingFollowUpTest, ClosingFollowsAPendingOrderForSixtySeconds)
{
    openOnPendingOrder();
    advance(1s);
    coordinator->closePayment();
    EXPECT_FALSE(coordinator->isPaymentPresented());
    // The 60 s run from the closing at 1 s, not from the opening, which puts the deadline at 61 s.
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), clockStart.addSecs(61));
    for (int poll = 1; poll <= 29; ++poll)
        service->answer(orderOp, pendingOrder());
    // Closing also restarts the interval: the polls come at 3 s, 5 s and so on to 59 s, which
    // makes 29. The poll that was due at 2 s is gone.
    advance(58s);
    EXPECT_EQ(service->count(orderOp), 29);
    // The next cycle wakes at 61 s: the deadline has come, so it ends before fetching.
    advance(2s);
    EXPECT_EQ(service->count(orderOp), 29);
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), std::nullopt);
    advance(10s);
    EXPECT_EQ(service->count(orderOp), 29);
}

TEST_F(BillingFollowUpTest, BackgroundPollFindingThePaymentConfirmsItWithTheDialogClosed)
{
    openOnPendingOrder();
    coordinator->closePayment();
    service->answer(orderOp, settledOrder(BillingOrderState::paid));
    // The status still shows the trial after the payment, so confirmation stops at
    // membershipSyncPending. The poll must not reopen the dialog to report it.
    service->answer(statusOp, trialStatus());
    advance(2s);
    EXPECT_FALSE(coordinator->isPaymentPresented());
    EXPECT_EQ(coordinator->paymentState(), State::membershipSyncPending);
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), std::nullopt);
}

TEST_F(BillingFollowUpTest, ClosingOnASettledOrderStartsNoPolling)
{
    prepareDiscovered(settledOrder(BillingOrderState::expired));
    coordinator->closePayment();
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), std::nullopt);
    // No alarm on the fake clock means that no polling cycle is asleep, so nothing can wake later
    // and fetch.
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(BillingFollowUpTest, OpenEndedPollingEndsOnceTheDialogIsClosed)
{
    openOnPendingOrder();
    service->answer(orderOp, pendingOrder());
    advance(2s);
    EXPECT_EQ(service->count(orderOp), 1);
    // Closing cancels the poll and starts the bounded one; cancelling that leaves nothing.
    coordinator->closePayment();
    coordinator->clearSensitiveState();
    advance(10s);
    EXPECT_EQ(service->count(orderOp), 1);
    // The fetch count alone would also hold if a cycle woke and did nothing; the alarm count shows
    // that both the open-ended and the bounded cycle are gone.
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST_F(BillingFollowUpTest, OrderOfAnotherIdentifierIsNotApplied)
{
    openOnPendingOrder();
    // The coordinator asks for the order ending in Z and gets one ending in Y. Applying it would
    // put another order's link on screen, so the answer counts as invalid and the known order
    // stays.
    service->answer(orderOp, pendingOrder('Y'));
    finish(coordinator->synchronizeKnownOrder(true));
    EXPECT_EQ(coordinator->order(), pendingOrder());
    EXPECT_EQ(coordinator->orderSynchronizationError(), BillingServiceError(Code::invalidResponse));
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
}

TEST_F(BillingFollowUpTest, SynchronisingWithoutAnyDiscoveryRunsThePurchase)
{
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answer(currentOp, noOrder());
    service->answer(createOp, pendingOrder());
    // With nothing discovered there is no identifier to fetch by, so the call goes the whole way
    // of a purchase: offer, status, current order and then creation.
    finish(coordinator->synchronizeKnownOrder(true));
    EXPECT_EQ(service->count(currentOp), 1);
    EXPECT_EQ(service->count(createOp), 1);
    EXPECT_EQ(service->count(orderOp), 0);
    EXPECT_TRUE(coordinator->isPaymentPresented());
}

TEST_F(BillingFollowUpTest, SignInErrorDuringASynchronisationClearsEverything)
{
    openOnPendingOrder();
    // This code is handled as a sign-in error: unlike a rate limit it ends the generation, and the
    // error is kept as the operation error instead of the synchronisation error.
    service->answerError(orderOp, Code::accountDisabled);
    finish(coordinator->synchronizeKnownOrder(true));
    EXPECT_EQ(coordinator->operationError(), BillingServiceError(Code::accountDisabled));
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_FALSE(coordinator->isPaymentPresented());
    advance(10s);
    EXPECT_EQ(service->count(orderOp), 1) << "polling ended with the clearing";
}

TEST_F(BillingFollowUpTest, RecoveryOnlyWhenTheServiceTimeAllowsIt)
{
    openOnPendingOrder(false);
    BillingOrder early = pendingOrder('Z', false); // recovery available 30 s after the server time
    service->answer(orderOp, early);
    finish(coordinator->handlePaymentInlineAction());
    EXPECT_EQ(service->count(orderOp), 1);
    EXPECT_EQ(service->count(recoverOp), 0);
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);

    BillingOrder due = early;
    // Whether recovery is allowed depends on the times inside the fetched order; the fake clock
    // does not move in this test. The early order is 30 s short, this one is exactly due.
    due.serverTime = *due.codeURLRecoveryAvailableAt;
    service->answer(orderOp, due);
    service->answerError(recoverOp, Code::rateLimited);
    finish(coordinator->handlePaymentInlineAction());
    ASSERT_EQ(service->count(recoverOp), 1);
    EXPECT_EQ(service->calls(recoverOp)[0]->orderID, sampleOrderID().rawValue());
    EXPECT_EQ(coordinator->orderSynchronizationError(), BillingServiceError(Code::rateLimited));
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);

    // The retry repeats the key; a success forgets it.
    service->answer(orderOp, due);
    service->answer(recoverOp, pendingOrder());
    finish(coordinator->handlePaymentInlineAction());
    // The recovered order has a link now, so the next inline action only synchronises.
    service->answer(orderOp, pendingOrder());
    finish(coordinator->handlePaymentInlineAction());
    // One fetch for each of the four inline actions: too early, due but refused, due and
    // recovered, and the last with a link already there.
    EXPECT_EQ(service->count(orderOp), 4);
    const auto recoveries = service->calls(recoverOp);
    ASSERT_EQ(recoveries.size(), 2);
    EXPECT_EQ(recoveries[0]->idempotencyKey, recoveries[1]->idempotencyKey);
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
}

TEST_F(BillingFollowUpTest, RecoveryKeyIsRenewedAfterASuccess)
{
    openOnPendingOrder(false);
    BillingOrder due = pendingOrder('Z', false);
    // One second past the recovery time, where the helper above uses the exact moment: both are
    // allowed.
    due.serverTime = due.codeURLRecoveryAvailableAt->addSecs(1);
    service->answer(orderOp, due);
    // The recovery succeeds although the order still lacks a link. That is enough to forget the
    // key, so the second recovery is a new request to the service and not a repeat.
    service->answer(recoverOp, due); // still without a link
    finish(coordinator->handlePaymentInlineAction());
    service->answer(orderOp, due);
    service->answer(recoverOp, pendingOrder());
    finish(coordinator->handlePaymentInlineAction());
    const auto recoveries = service->calls(recoverOp);
    ASSERT_EQ(recoveries.size(), 2);
    EXPECT_NE(recoveries[0]->idempotencyKey, recoveries[1]->idempotencyKey);
}

TEST_F(BillingFollowUpTest, RecoveredOrderIsPolledWhileTheDialogIsOpen)
{
    // An open dialog has no deadline, so the whole 70 s is polled: 70 / 2 = 35.
    EXPECT_EQ(recoverAndCountPolls(true), 35);
}

TEST_F(BillingFollowUpTest, RecoveredOrderIsPolledUpToTheBackgroundDeadline)
{
    // Closed at 0 s: polls at 2 s ... 58 s; the cycle waking at 60 s ends the follow-up.
    EXPECT_EQ(recoverAndCountPolls(false), 29);
    EXPECT_EQ(coordinator->backgroundFollowUpUntil(), std::nullopt);
}

TEST_F(BillingFollowUpTest, ClearingDuringARecoveryDropsItsResult)
{
    openOnPendingOrder(false);
    BillingOrder due = pendingOrder('Z', false);
    due.serverTime = *due.codeURLRecoveryAvailableAt;
    service->answer(orderOp, due);
    QCoro::Task<> action = coordinator->handlePaymentInlineAction();
    settle();
    // The handle is kept because the call has to be answered after the clearing.
    const auto recovery = service->held(recoverOp)[0];
    coordinator->clearSensitiveState();
    // Clearing may already have finished the call, so the late answer is given only if it is still
    // open. The expectations hold either way.
    if (!recovery->isFinished())
        recovery->succeed(pendingOrder());
    finish(std::move(action));
    settle();
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::idle);

    // The next generation's recovery makes a new key.
    openOnPendingOrder(false);
    service->answer(orderOp, due);
    service->answer(recoverOp, pendingOrder());
    finish(coordinator->handlePaymentInlineAction());
    const auto recoveries = service->calls(recoverOp);
    ASSERT_EQ(recoveries.size(), 2);
    EXPECT_NE(recoveries[0]->idempotencyKey, recoveries[1]->idempotencyKey);
}

TEST_F(BillingFollowUpTest, ClearingDuringAPollDropsItsResult)
{
    openOnPendingOrder();
    // No answer is queued, so the poll that fires at 2 s stays in flight.
    advance(2s);
    ASSERT_EQ(service->held(orderOp).size(), 1);
    const auto poll = service->held(orderOp)[0];
    coordinator->clearSensitiveState();
    if (!poll->isFinished())
        poll->succeed(settledOrder(BillingOrderState::paid));
    settle();
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::idle);
    // The one status fetch belongs to the opening. A second would mean that the late paid order
    // had started a confirmation in the cleared state.
    EXPECT_EQ(service->count(statusOp), 1);
}

} // namespace
} // namespace vantro::billing_test

namespace vantro::billing_test {
namespace {

// Each operation in flight when the state is cleared: its late answer changes nothing.
TEST_F(BillingCoordinatorTest, ClearingSilencesEveryOperationInFlight)
{
    // One operation to interrupt. The start function queues whatever is needed to reach the call
    // named by operation, which must then be held, and lateAnswer has to contain the type that
    // this call delivers.
    struct Row {
        const char* name;
        std::function<QCoro::Task<>()> start;
        QString operation;
        std::any lateAnswer;
    };
    const QList<Row> rows {
        { "usage refresh", [&] { return coordinator->refreshUsage(); }, statusOp, membershipStatus() },
        { "discovery",
            [&] {
                service->answer(offerOp, sampleOffer());
                service->answer(statusOp, trialStatus());
                return coordinator->refreshMembershipContext();
            },
            currentOp, current(pendingOrder()) },
        { "visible synchronisation",
            [&] {
                service->answer(offerOp, sampleOffer());
                service->answer(statusOp, trialStatus());
                service->answer(currentOp, current(pendingOrder()));
                // The discovery has to be complete before the synchronisation starts; without a
                // known order the call would run a purchase and never reach fetchOrder in this
                // row.
                test::runUntilFinished(coordinator->refreshMembershipContext());
                return coordinator->synchronizeKnownOrder(true);
            },
            orderOp, settledOrder(BillingOrderState::paid) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts the row from an empty state, so that discovery runs again and nothing from the
        // row before is left over.
        coordinator->clearSensitiveState();
        QCoro::Task<> running = row.start();
        settle();
        ASSERT_EQ(service->held(row.operation).size(), 1);
        const auto call = service->held(row.operation)[0];
        coordinator->clearSensitiveState();
        if (!call->isFinished())
            call->succeed(row.lateAnswer);
        finish(std::move(running));
        settle();
        EXPECT_EQ(coordinator->status(), std::nullopt);
        EXPECT_EQ(coordinator->order(), std::nullopt);
        EXPECT_EQ(coordinator->paymentState(), State::idle);
    }
}

// A coordinator destroyed while its calls are in flight: the late answers find nothing to touch.
TEST_F(BillingCoordinatorTest, DestroyedWhileCallsAreInFlight)
{
    prepareDiscovered(std::nullopt);
    // QCoro tasks start running when they are called, so both service calls are already held here
    // without a turn of the event loop.
    QCoro::Task<> purchase = coordinator->beginPurchase();
    QCoro::Task<> usage = coordinator->refreshUsage();
    const auto creation = service->held(createOp);
    const auto status = service->held(statusOp);
    ASSERT_EQ(creation.size(), 1);
    ASSERT_EQ(status.size(), 1);
    coordinator.reset();
    settle();
    if (!creation[0]->isFinished())
        creation[0]->fail(Code::orderPendingUnknown);
    status[0]->succeed(trialStatus());
    finish(std::move(purchase));
    finish(std::move(usage));
    settle();
    // The one look-up comes from the preparation. A refused creation with this error normally
    // looks the current order up again, which must not happen once the coordinator is gone.
    EXPECT_EQ(service->count(currentOp), 1);
}

} // namespace
} // namespace vantro::billing_test
