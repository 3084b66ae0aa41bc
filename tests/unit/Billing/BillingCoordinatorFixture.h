#pragma once

#include "ScriptedBillingService.h"

#include "Billing/BillingCoordinator.h"
#include "Support/FakeClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vantro::billing_test {

using namespace std::chrono_literals;
using Code = BillingServiceError::Code;
using State = BillingPaymentState;

inline const QString offerOp = QStringLiteral("fetchOffer");
inline const QString statusOp = QStringLiteral("fetchStatus");
inline const QString createOp = QStringLiteral("createOrder");
inline const QString orderOp = QStringLiteral("fetchOrder");
inline const QString currentOp = QStringLiteral("fetchCurrentOrder");
inline const QString recoverOp = QStringLiteral("recoverOrder");

inline const QDateTime clockStart = QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC);

BillingOffer sampleOffer();
BillingStatus trialStatus();
BillingStatus membershipStatus(BillingEntitlementState state = BillingEntitlementState::active);
BillingOrderID sampleOrderID(char last = 'Z');
// A pending order with a payment link, or (withLink false) with a recovery time instead.
BillingOrder pendingOrder(char idLast = 'Z', bool withLink = true);
// An order in `state` with the details the service sends for it (paid time and amount).
BillingOrder settledOrder(BillingOrderState state, char idLast = 'Z');
// An order the coordinator stores for a settled one: no link, no recovery time, no payment details.
BillingOrder reduced(BillingOrder order);

// The coordinator on a fake continuous clock (its dates move with it) and a scripted
// service, with idempotency keys "key-1", "key-2", ...
class BillingCoordinatorTest : public ::testing::Test {
protected:
    BillingCoordinatorTest();
    ~BillingCoordinatorTest() override;

    // Runs the event loop until `task` has finished.
    void finish(QCoro::Task<> task) { test::runUntilFinished(std::move(task)); }
    // Lets the event loop deliver what is due, without waiting for more.
    void settle() { test::drain(); }
    // Moves both clocks on.
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        settle();
    }

    // Offer and status fetched; the current order discovered as `current`.
    void prepareDiscovered(std::optional<BillingOrder> found, BillingStatus status = trialStatus());

    static std::any noOrder() { return std::optional<BillingOrder>(); }
    static std::any current(BillingOrder order) { return std::optional<BillingOrder>(std::move(order)); }

    std::shared_ptr<ScriptedBillingService> service = std::make_shared<ScriptedBillingService>();
    FakeContinuousClock clock;
    int keysMade = 0;
    std::unique_ptr<BillingCoordinator> coordinator;
};

} // namespace vantro::billing_test
