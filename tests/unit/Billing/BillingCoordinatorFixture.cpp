#include "BillingCoordinatorFixture.h"

namespace vantro::billing_test {

BillingOffer sampleOffer()
{
    return BillingOffer { QStringLiteral("vantro-monthly-cloud-10h"), QStringLiteral("Monthly"), 2990,
        QStringLiteral("CNY"), 36'000'000, true };
}

BillingStatus trialStatus()
{
    return BillingStatus { .kind = BillingEntitlementKind::trial,
        .state = BillingEntitlementState::active,
        .remainingDurationMilliseconds = 600'000,
        .purchaseAllowed = true };
}

BillingStatus membershipStatus(BillingEntitlementState state)
{
    return BillingStatus { .kind = BillingEntitlementKind::monthlyMembership,
        .state = state,
        .remainingDurationMilliseconds = 36'000'000,
        .purchaseAllowed = false,
        .actualPaidAmountMinorUnits = 2990,
        .currency = QStringLiteral("CNY") };
}

BillingOrderID sampleOrderID(char last)
{
    return *BillingOrderID::make(QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXY") + QLatin1Char(last));
}

BillingOrder pendingOrder(char idLast, bool withLink)
{
    BillingOrder order { .id = sampleOrderID(idLast),
        .state = BillingOrderState::pending,
        .amountMinorUnits = 2990,
        .currency = QStringLiteral("CNY"),
        .codeURL = std::nullopt,
        .expiresAt = clockStart.addSecs(900),
        .serverTime = clockStart,
        .codeURLRecoveryAvailableAt = std::nullopt,
        .paidAt = std::nullopt,
        .paidAmountMinorUnits = std::nullopt };
    if (withLink)
        order.codeURL = QStringLiteral("weixin://wxpay/bizpayurl?pr=%1").arg(QLatin1Char(idLast));
    else
        order.codeURLRecoveryAvailableAt = clockStart.addSecs(30);
    return order;
}

BillingOrder settledOrder(BillingOrderState state, char idLast)
{
    BillingOrder order = pendingOrder(idLast, false);
    order.state = state;
    order.codeURLRecoveryAvailableAt.reset();
    if (state != BillingOrderState::expired) {
        order.paidAt = clockStart.addSecs(60);
        order.paidAmountMinorUnits = order.amountMinorUnits;
    }
    return order;
}

BillingOrder reduced(BillingOrder order)
{
    order.codeURL.reset();
    order.codeURLRecoveryAvailableAt.reset();
    order.paidAt.reset();
    order.paidAmountMinorUnits.reset();
    return order;
}

BillingCoordinatorTest::BillingCoordinatorTest()
{
    coordinator = std::make_unique<BillingCoordinator>(
        service, [this] { return QStringLiteral("key-%1").arg(++keysMade); },
        [this] {
            return clockStart.addMSecs(
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
                    .count());
        },
        BillingCoordinator::sleepOn(clock));
}

BillingCoordinatorTest::~BillingCoordinatorTest()
{
    coordinator.reset();
    settle();
}

void BillingCoordinatorTest::prepareDiscovered(std::optional<BillingOrder> found, BillingStatus status)
{
    const qsizetype discoveries = service->count(currentOp);
    service->answer(offerOp, sampleOffer());
    service->answer(statusOp, status);
    service->answer(currentOp, std::move(found));
    finish(coordinator->refreshMembershipContext());
    ASSERT_EQ(service->count(currentOp), discoveries + 1);
}

} // namespace vantro::billing_test
