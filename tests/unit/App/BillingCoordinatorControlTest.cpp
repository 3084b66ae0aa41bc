/*
 * Checks that the control passes refreshes and clearing on to the coordinator it wraps, and
 * reports changes only to the handler set last. The service used here fails its fetches, so a
 * refresh leaves errors behind that clearing can then remove.
 */
#include "App/BillingCoordinatorControl.h"
#include "Billing/BillingCoordinator.h"
#include "App/Unconfigured/UnavailableBillingService.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(BillingCoordinatorControlTest, ForwardsTheRefreshesAndTheClearingAndReportsEveryChangeToTheLastHandler)
{
    auto coordinator = std::make_shared<BillingCoordinator>(std::make_shared<UnavailableBillingService>());
    BillingCoordinatorControl control(coordinator);
    int firstHandlerCalls = 0;
    int changes = 0;
    control.setChangeHandler([&] { ++firstHandlerCalls; });
    control.setChangeHandler([&] { ++changes; });

    // The service without a contract fails both fetches: the errors land in the coordinator.
    test::runUntilFinished(control.refresh());
    EXPECT_TRUE(coordinator->statusError().has_value());
    EXPECT_TRUE(coordinator->offerError().has_value());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(firstHandlerCalls, 0);

    // The test does not fix how many reports a refresh makes, so it compares with a count taken
    // just before.
    const int beforeClearing = changes;
    control.clearSensitiveState();
    EXPECT_FALSE(coordinator->statusError().has_value());
    EXPECT_FALSE(coordinator->offerError().has_value());
    EXPECT_GT(changes, beforeClearing);

    // Without a handler nothing is reported.
    control.setChangeHandler({});
    // Taken after the handler was removed; an unchanged count then shows that the refresh reached
    // no handler.
    const int settled = changes;
    test::runUntilFinished(control.refreshUsage());
    EXPECT_EQ(changes, settled);
}

} // namespace
} // namespace vantro
