/*
 * Tests the path of a purchase: refresh of offer and status, discovery of a current order, and
 * then the choice between showing that order, creating a new one or stopping. The tests queue
 * answers on the scripted service, or leave a call held to see the state in between, and then
 * check the payment state, the dialog and the number of calls. Two rules run through them: an
 * order that may already exist is looked for before another is created, and a creation key is kept
 * until the creation succeeds or the state is cleared.
 */
#include "BillingCoordinatorFixture.h"

namespace vantro::billing_test {
namespace {

// Offer and status are both requested, and one failure is enough to stop before the current order
// is looked up. The failure shows as the offer error and the dialog stays closed.
TEST_F(BillingCoordinatorTest, PurchaseStopsWhenTheRefreshFails)
{
    service->answerError(offerOp, Code::serviceUnavailable);
    service->answer(statusOp, trialStatus());
    finish(coordinator->beginPurchase());
    EXPECT_EQ(service->count(offerOp), 1);
    EXPECT_EQ(service->count(statusOp), 1);
    EXPECT_EQ(service->count(currentOp), 0);
    EXPECT_EQ(service->count(createOp), 0);
    EXPECT_EQ(coordinator->offerError(), BillingServiceError(Code::serviceUnavailable));
    EXPECT_FALSE(coordinator->isPaymentPresented());
}

TEST_F(BillingCoordinatorTest, PurchaseWithACurrentMembershipDoesNothing)
{
    service->answer(offerOp, sampleOffer());
    // An exhausted membership still counts as current, so it blocks a purchase just as an active
    // one would.
    service->answer(statusOp, membershipStatus(BillingEntitlementState::exhausted));
    finish(coordinator->refresh());
    const qsizetype callsBefore = service->calls().size();
    // Counting signals also catches a state that changes and changes back, which the final
    // comparison with idle would miss.
    int signals = 0;
    QObject::connect(coordinator.get(), &BillingCoordinator::paymentStateChanged, [&] { ++signals; });
    QObject::connect(coordinator.get(), &BillingCoordinator::operationErrorChanged, [&] { ++signals; });
    finish(coordinator->beginPurchase());
    EXPECT_EQ(service->calls().size(), callsBefore);
    EXPECT_EQ(signals, 0);
    EXPECT_EQ(coordinator->paymentState(), State::idle);
}

// When the look-up fails, nobody knows whether an order is pending. Creating one could leave the
// account with two, so the dialog opens unconfirmed and shows the synchronisation error.
TEST_F(BillingCoordinatorTest, FailedDiscoveryOpensTheDialogWithoutCreating)
{
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answerError(currentOp, Code::serviceUnavailable);
    finish(coordinator->beginPurchase());
    EXPECT_EQ(service->count(createOp), 0);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);
    EXPECT_EQ(coordinator->orderSynchronizationError(), BillingServiceError(Code::serviceUnavailable));
    EXPECT_EQ(coordinator->order(), std::nullopt);
}

TEST_F(BillingCoordinatorTest, DiscoveredPendingOrderIsShownAndPolledInsteadOfCreatingOne)
{
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answer(currentOp, current(pendingOrder()));
    finish(coordinator->beginPurchase());
    EXPECT_EQ(service->count(createOp), 0);
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(clock.pendingAlarmCount(), 1u) << "polling waits for its first cycle";

    // The next purchase fetches the known pending order again, with progress, before deciding.
    coordinator->closePayment();
    QCoro::Task<> again = coordinator->beginPurchase();
    settle();
    // The fetch has no queued answer and stays held, which makes the synchronizing state visible
    // before the order comes back.
    ASSERT_EQ(service->held(orderOp).size(), 1);
    EXPECT_EQ(service->held(orderOp)[0]->orderID, sampleOrderID().rawValue());
    EXPECT_EQ(coordinator->paymentState(), State::synchronizing);
    service->held(orderOp)[0]->succeed(pendingOrder());
    finish(std::move(again));
    // The second purchase fetched the order by its identifier; the current-order look-up is not
    // repeated once it has found one.
    EXPECT_EQ(service->count(currentOp), 1);
    EXPECT_EQ(service->count(createOp), 0);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
}

TEST_F(BillingCoordinatorTest, KnownPendingOrderFoundPaidEndsInSuccess)
{
    prepareDiscovered(pendingOrder());
    service->answer(orderOp, settledOrder(BillingOrderState::paid));
    // Used by the status fetch that follows the paid order; the preparation has already had its
    // own status, which showed the trial.
    service->answer(statusOp, membershipStatus());
    finish(coordinator->beginPurchase());
    // The status fetched after the payment shows the membership: the purchase stops there.
    EXPECT_EQ(coordinator->order(), reduced(settledOrder(BillingOrderState::paid)));
    EXPECT_EQ(coordinator->paymentState(), State::success);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(service->count(createOp), 0);
}

// Runs purchases that must not create an order. With no order to show the state stays idle and the
// dialog closed; with one, the dialog opens in the state of that order.
TEST_F(BillingCoordinatorTest, BlockedPurchasesSettleTheDialog)
{
    struct Row {
        const char* name;
        // What discovery finds; nullopt stands for a successful look-up without an order, not for
        // a failed one.
        std::optional<BillingOrder> current;
        BillingOffer offer;
        BillingStatus status;
        State state;
        bool presented;
    };
    BillingStatus notAllowed = trialStatus();
    notAllowed.purchaseAllowed = false;
    BillingStatus unavailable = trialStatus();
    unavailable.state = BillingEntitlementState::unavailable;
    BillingOffer free = sampleOffer();
    // An amount of 0 blocks the creation in the same way as an offer that is not purchasable.
    free.amountMinorUnits = 0;
    BillingOffer paused = sampleOffer();
    paused.purchasable = false;
    const QList<Row> rows {
        { "purchase not allowed, no order", std::nullopt, sampleOffer(), notAllowed, State::idle, false },
        { "offer of 0, no order", std::nullopt, free, trialStatus(), State::idle, false },
        { "offer not purchasable, no order", std::nullopt, paused, trialStatus(), State::idle, false },
        { "status unavailable, no order", std::nullopt, sampleOffer(), unavailable, State::idle, false },
        { "purchase not allowed, expired order", settledOrder(BillingOrderState::expired), sampleOffer(),
            notAllowed, State::expired, true },
        { "payment exception shown", settledOrder(BillingOrderState::paymentException), sampleOffer(),
            trialStatus(), State::paymentException, true },
        { "paid order without membership", settledOrder(BillingOrderState::paid), sampleOffer(), notAllowed,
            State::membershipSyncPending, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without the clearing, the next row would go on with the order, offer and status of the
        // row before.
        coordinator->clearSensitiveState();
        service->answer(offerOp, row.offer);
        service->answer(statusOp, row.status);
        // Both branches give an any that holds an optional order. The empty case is an any with an
        // empty optional inside, which is not the same as an empty any.
        service->answer(currentOp, row.current ? current(*row.current) : noOrder());
        // The count runs over all rows, so each row checks that it adds nothing to it.
        const qsizetype creations = service->count(createOp);
        finish(coordinator->beginPurchase());
        EXPECT_EQ(service->count(createOp), creations);
        EXPECT_EQ(coordinator->paymentState(), row.state);
        EXPECT_EQ(coordinator->isPaymentPresented(), row.presented);
    }
}

} // namespace
} // namespace vantro::billing_test

namespace vantro::billing_test {
namespace {

TEST_F(BillingCoordinatorTest, PurchaseIsBlockedWhileARefreshRuns)
{
    prepareDiscovered(std::nullopt);
    // Offer and status have no queued answers, so the refresh stays in flight during the purchase
    // below.
    QCoro::Task<> refreshing = coordinator->refresh();
    // The purchase finishes while the refresh is still held: it returns at once instead of waiting
    // for it or joining it.
    finish(coordinator->beginPurchase());
    EXPECT_EQ(service->count(createOp), 0);
    EXPECT_EQ(coordinator->paymentState(), State::idle);
    EXPECT_FALSE(coordinator->isPaymentPresented());
    // The held calls are answered at the end so that the refresh task can finish within the test.
    service->held(offerOp)[0]->succeed(sampleOffer());
    service->held(statusOp)[0]->succeed(trialStatus());
    finish(std::move(refreshing));
}

TEST_F(BillingCoordinatorTest, CreatedPendingOrderOpensTheDialogAndPolls)
{
    prepareDiscovered(std::nullopt);
    QCoro::Task<> purchase = coordinator->beginPurchase();
    // A second purchase during a running one joins it. Both tasks finish with the one order, and
    // createOrder is called once, so an impatient second click cannot order twice.
    QCoro::Task<> joined = coordinator->beginPurchase();
    ASSERT_EQ(service->held(createOp).size(), 1);
    EXPECT_EQ(coordinator->paymentState(), State::loading);
    EXPECT_FALSE(coordinator->isPaymentPresented()) << "the dialog waits for the order";
    service->held(createOp)[0]->succeed(pendingOrder());
    finish(std::move(purchase));
    finish(std::move(joined));
    EXPECT_EQ(service->count(createOp), 1);
    EXPECT_EQ(coordinator->order(), pendingOrder());
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(clock.pendingAlarmCount(), 1u);
}

TEST_F(BillingCoordinatorTest, CreatedPaidOrderIsConfirmedByTheStatus)
{
    prepareDiscovered(std::nullopt);
    service->answer(createOp, settledOrder(BillingOrderState::paid));
    // The creation answer is already queued, so the task runs on its own as far as the status
    // fetch, which has none. The state can therefore be read right after the call.
    QCoro::Task<> purchase = coordinator->beginPurchase();
    EXPECT_EQ(coordinator->paymentState(), State::activatingMembership);
    EXPECT_EQ(coordinator->order(), reduced(settledOrder(BillingOrderState::paid)));
    EXPECT_TRUE(coordinator->isPaymentPresented());
    // A paid order alone does not mean success: the coordinator fetches the status again and waits
    // in activatingMembership until the answer shows the membership.
    ASSERT_EQ(service->held(statusOp).size(), 1);
    service->held(statusOp)[0]->succeed(membershipStatus());
    finish(std::move(purchase));
    EXPECT_EQ(coordinator->paymentState(), State::success);
    EXPECT_EQ(clock.pendingAlarmCount(), 0u) << "no polling for a paid order";

    // Without the membership yet, or with the status failing: still pending confirmation.
    for (const bool statusFails : { false, true }) {
        coordinator->clearSensitiveState();
        prepareDiscovered(std::nullopt);
        service->answer(createOp, settledOrder(BillingOrderState::paid));
        if (statusFails)
            service->answerError(statusOp, Code::serviceUnavailable);
        else
            service->answer(statusOp, trialStatus());
        finish(coordinator->beginPurchase());
        EXPECT_EQ(coordinator->paymentState(), State::membershipSyncPending);
        // Both cases end in the same payment state; the status error is what tells a failed fetch
        // from a membership that has not arrived yet.
        EXPECT_EQ(coordinator->statusError().has_value(), statusFails);
    }
}

// Keeping the key after a failure lets a retry count as the same request, in case the service did
// create an order. Here the failure and the retry share key-1, and the third creation, which
// follows a success, gets key-2.
TEST_F(BillingCoordinatorTest, CreationKeyIsKeptAcrossFailuresAndRenewedAfterSuccess)
{
    prepareDiscovered(std::nullopt);
    service->answerError(createOp, Code::rateLimited);
    finish(coordinator->beginPurchase());
    EXPECT_EQ(coordinator->operationError(), BillingServiceError(Code::rateLimited));
    EXPECT_EQ(coordinator->paymentState(), State::unavailable);
    EXPECT_FALSE(coordinator->isPaymentPresented());

    // An answer with an expired order is still a successful creation, so it uses up the key. An
    // expired order does not stop the next purchase from creating another.
    service->answer(createOp, settledOrder(BillingOrderState::expired));
    finish(coordinator->beginPurchase());
    EXPECT_EQ(coordinator->operationError(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::expired);
    EXPECT_TRUE(coordinator->isPaymentPresented());

    service->answer(createOp, settledOrder(BillingOrderState::expired, 'Y'));
    finish(coordinator->beginPurchase());
    const auto creations = service->calls(createOp);
    ASSERT_EQ(creations.size(), 3);
    EXPECT_EQ(creations[0]->idempotencyKey, QStringLiteral("key-1"));
    EXPECT_EQ(creations[1]->idempotencyKey, QStringLiteral("key-1"));
    EXPECT_EQ(creations[2]->idempotencyKey, QStringLiteral("key-2"));
}

TEST_F(BillingCoordinatorTest, FailedCreationSetsTheOperationErrorAndSignInErrorsClearEverything)
{
    prepareDiscovered(settledOrder(BillingOrderState::expired));
    // An ordinary refusal: the error is reported and the state becomes unavailable, but the
    // generation goes on.
    service->answerError(createOp, Code::membershipActive);
    finish(coordinator->beginPurchase());
    EXPECT_EQ(coordinator->operationError(), BillingServiceError(Code::membershipActive));
    EXPECT_EQ(coordinator->paymentState(), State::unavailable);
    EXPECT_FALSE(coordinator->isPaymentPresented());

    // A sign-in error clears everything and keeps only the error.
    service->answerError(createOp, Code::sessionReplaced);
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    finish(coordinator->beginPurchase());
    EXPECT_EQ(coordinator->operationError(), BillingServiceError(Code::sessionReplaced));
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_EQ(coordinator->offer(), std::nullopt);
    EXPECT_EQ(coordinator->paymentState(), State::idle);
}

TEST_F(BillingCoordinatorTest, ClearingDuringCreationDropsTheOrderAndTheKey)
{
    prepareDiscovered(std::nullopt);
    QCoro::Task<> purchase = coordinator->beginPurchase();
    // Holds on to the call, so that it can be answered after the state has been cleared.
    const auto creation = service->held(createOp)[0];
    coordinator->clearSensitiveState();
    // The clearing may have finished the call itself; a late order is delivered only if it is
    // still open.
    if (!creation->isFinished())
        creation->succeed(pendingOrder());
    finish(std::move(purchase));
    settle();
    EXPECT_EQ(coordinator->order(), std::nullopt);
    EXPECT_FALSE(coordinator->isPaymentPresented());
    EXPECT_EQ(coordinator->paymentState(), State::idle);

    prepareDiscovered(std::nullopt);
    service->answer(createOp, pendingOrder());
    finish(coordinator->beginPurchase());
    // The first creation used key-1 and no success was recorded for it, yet the key is not reused:
    // a clearing ends its life as a success does.
    EXPECT_EQ(service->calls(createOp).last()->idempotencyKey, QStringLiteral("key-2"));
}

TEST_F(BillingCoordinatorTest, SettledOrderNeverReturnsToPending)
{
    prepareDiscovered(settledOrder(BillingOrderState::expired));
    coordinator->closePayment();
    // The service hands back a pending order with the expired one's identifier: ignored.
    service->answer(orderOp, pendingOrder());
    finish(coordinator->synchronizeKnownOrder(true));
    // The order is compared in its reduced form, because the coordinator stores a settled order
    // without the payment details that the service sends.
    EXPECT_EQ(coordinator->order(), reduced(settledOrder(BillingOrderState::expired)));
    EXPECT_EQ(coordinator->paymentState(), State::synchronizing);

    // A pending order with another identifier replaces it.
    service->answer(createOp, pendingOrder('Y'));
    finish(coordinator->beginPurchase());
    EXPECT_EQ(coordinator->order(), pendingOrder('Y'));
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
}

// Fault mended: a creation refused because the account already has a pending order looks the
// current order up again, so that order is shown and can be paid; the next refresh of the
// membership context ("Sync Again") retries the look-up if it failed.
TEST_F(BillingCoordinatorTest, UnknownPendingOrderIsLookedUpAgainAndShown)
{
    prepareDiscovered(std::nullopt);
    service->answerError(createOp, Code::orderPendingUnknown);
    service->answer(currentOp, current(pendingOrder()));
    finish(coordinator->beginPurchase());
    // The first look-up is the preparation's, which found nothing; the second follows the refused
    // creation.
    EXPECT_EQ(service->count(currentOp), 2);
    EXPECT_EQ(coordinator->order(), pendingOrder());
    EXPECT_EQ(coordinator->paymentState(), State::qrReady);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(clock.pendingAlarmCount(), 1u) << "the pending order is followed";

    // The next purchase shows that order and creates nothing.
    service->answer(orderOp, pendingOrder());
    finish(coordinator->beginPurchase());
    // The single creation is the refused one from above. The purchase fetched the known order by
    // its identifier and showed it.
    EXPECT_EQ(service->count(createOp), 1);
    EXPECT_TRUE(coordinator->isPaymentPresented());
}

TEST_F(BillingCoordinatorTest, FailedLookUpOfTheUnknownPendingOrderIsRetriedBySyncAgain)
{
    prepareDiscovered(std::nullopt);
    service->answerError(createOp, Code::orderPendingUnknown);
    // Makes the look-up after the refused creation fail as well, so the pending order remains
    // unseen.
    service->answerError(currentOp, Code::serviceUnavailable);
    finish(coordinator->beginPurchase());
    // The reason for the refusal is kept; the failure of the look-up that followed does not
    // replace it.
    EXPECT_EQ(coordinator->operationError(), BillingServiceError(Code::orderPendingUnknown));
    EXPECT_EQ(coordinator->paymentState(), State::unavailable);
    EXPECT_FALSE(coordinator->isPaymentPresented());
    EXPECT_EQ(service->calls(createOp)[0]->idempotencyKey, QStringLiteral("key-1"));

    // While that order stays unseen, a purchase looks for it again and creates nothing.
    service->answerError(currentOp, Code::serviceUnavailable);
    finish(coordinator->beginPurchase());
    // Look-ups so far: the preparation, the one after the refusal and this one. The refusal has
    // outdated the first result, which found no order, so it no longer permits a creation.
    EXPECT_EQ(service->count(currentOp), 3);
    EXPECT_EQ(service->count(createOp), 1);
    EXPECT_TRUE(coordinator->isPaymentPresented());
    EXPECT_EQ(coordinator->paymentState(), State::unconfirmed);
    coordinator->closePayment();

    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    service->answer(currentOp, current(pendingOrder()));
    // The refresh takes the fourth look-up, which finds the order at last, and with that the
    // earlier error goes away too.
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(service->count(currentOp), 4);
    EXPECT_EQ(coordinator->order(), pendingOrder());
    EXPECT_EQ(coordinator->error(), std::nullopt);

    // Found once, the current order is not looked up again in this generation.
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, trialStatus());
    // No current-order answer is queued for this refresh: it fetches offer and status, and the
    // count of look-ups stays at 4.
    finish(coordinator->refreshMembershipContext());
    EXPECT_EQ(service->count(currentOp), 4);
}

} // namespace
} // namespace vantro::billing_test
