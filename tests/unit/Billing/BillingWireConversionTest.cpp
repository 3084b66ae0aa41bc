/*
 * Checks how billing answers turn from their wire types into domain types, by stepping along the
 * edges of what is accepted. Each test starts from a valid wire value, lets every table row change
 * a copy of it, and expects the conversion either to return or to throw a BillingServiceError with
 * the code invalidResponse. The tables look only at acceptance, so each test then converts a good
 * value and compares the resulting fields. The valid values carry the whole scheme: if one stopped
 * being valid, refusing rows could pass for the wrong reason.
 */
#include "Billing/BillingWireConversion.h"
#include "Billing/BillingServiceError.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using WireOffer = Components::Schemas::BillingOffer;
using WireStatus = Components::Schemas::BillingStatus;
using WireOrder = Components::Schemas::BillingOrder;

// Counts from midnight UTC on 1 January 2026, so at(60) is 00:01:00 and at(900) is 00:15:00. The
// fixed base keeps results independent of the machine's clock and time zone.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'767'225'600 + seconds, Qt::UTC);
}

// Must convert unchanged, so that a row altering one field is refused for that field alone. The
// duration is 600 whole minutes, because OfferBoundaries expects a part of a minute to be refused.
WireOffer validOffer()
{
    WireOffer offer;
    offer.displayName = QStringLiteral("月度会员");
    offer.amountFen = 2990;
    offer.includedDurationMs = 36'000'000;
    offer.purchasable = true;
    return offer;
}

// A trial with neither dates nor a purchase. Rows about memberships switch the kind and add the
// purchase themselves.
WireStatus validStatus()
{
    WireStatus status;
    status.kind = WireStatus::KindPayload::trial;
    status.status = WireStatus::StatusPayload::active;
    status.remainingDurationMs = 600'000;
    status.purchaseAllowed = true;
    return status;
}

// Carries a link and no recovery time, since a pending order must have exactly one of the two.
WireOrder pendingOrder()
{
    WireOrder order;
    order.orderId = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    order.status = WireOrder::StatusPayload::pending;
    order.amountFen = 2990;
    order.codeUrl = QStringLiteral("weixin://wxpay/bizpayurl?pr=abc");
    order.createdAt = at(0);
    order.expiresAt = at(900);
    order.serverTime = at(1);
    return order;
}

// Drops the link, which a paid order may not keep, and copies the paid amount from the order's own
// amount so that the two agree. A caller that wants an unpaid state has to clear both paid fields
// again.
WireOrder settledOrder(WireOrder::StatusPayload state)
{
    WireOrder order = pendingOrder();
    order.status = state;
    order.codeUrl.reset();
    order.paidAt = at(60);
    order.paidAmountFen = order.amountFen;
    return order;
}

// One table case: change edits a copy of the valid value in place, and accepted tells whether the
// result must still convert.
template <typename Wire> struct Row {
    const char* name;
    std::function<void(Wire&)> change;
    bool accepted;
};

// Only whether convert throws matters here; its result is dropped. An exception of another type is
// not caught, so it ends the loop and GoogleTest fails the test without running the remaining
// rows.
template <typename Wire, typename Convert>
void expectTable(const Wire& base, const QList<Row<Wire>>& rows, Convert convert)
{
    for (const Row<Wire>& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy per row keeps one row's change from leaking into the next.
        Wire wire = base;
        row.change(wire);
        try {
            convert(wire);
            // Reached only when convert returned, so a row that should have been refused fails
            // here.
            EXPECT_TRUE(row.accepted) << "accepted";
        } catch (const BillingServiceError& error) {
            EXPECT_FALSE(row.accepted) << "refused";
            EXPECT_EQ(error.code(), BillingServiceError::Code::invalidResponse);
        }
    }
}

TEST(BillingWireConversionTest, OfferBoundaries)
{
    // Limits are tested on both sides: amounts run from 1 to 100,000,000, names from 1 to 80
    // UTF-16 units, durations from 60,000 ms upwards in whole minutes. 90,000 ms is a minute and a
    // half and is refused. The row above the maximum adds a full 60,000 ms, so it breaks the limit
    // and not the whole-minute rule.
    const QList<Row<WireOffer>> rows {
        { "valid", [](WireOffer&) {}, true },
        { "amount 0", [](WireOffer& o) { o.amountFen = 0; }, false },
        { "amount 1", [](WireOffer& o) { o.amountFen = 1; }, true },
        { "amount 100,000,000", [](WireOffer& o) { o.amountFen = 100'000'000; }, true },
        { "amount 100,000,001", [](WireOffer& o) { o.amountFen = 100'000'001; }, false },
        { "empty name", [](WireOffer& o) { o.displayName.clear(); }, false },
        { "name of 80 units", [](WireOffer& o) { o.displayName = QString(80, QLatin1Char('x')); }, true },
        { "name of 81 units", [](WireOffer& o) { o.displayName = QString(81, QLatin1Char('x')); }, false },
        { "name with a line feed", [](WireOffer& o) { o.displayName = QStringLiteral("a\nb"); }, false },
        { "name with a format character", [](WireOffer& o) { o.displayName = QStringLiteral("a\u200Bb"); },
            false },
        { "duration 59,999", [](WireOffer& o) { o.includedDurationMs = 59'999; }, false },
        { "duration 60,000", [](WireOffer& o) { o.includedDurationMs = 60'000; }, true },
        { "duration 90,000", [](WireOffer& o) { o.includedDurationMs = 90'000; }, false },
        { "duration at the maximum", [](WireOffer& o) { o.includedDurationMs = 3'600'000'000'000; }, true },
        { "duration above the maximum", [](WireOffer& o) { o.includedDurationMs = 3'600'000'060'000; },
            false },
    };
    expectTable(validOffer(), rows, &BillingWireConversion::offer);

    // The expected product identifier and currency are fields that validOffer() does not set.
    const BillingOffer offer = BillingWireConversion::offer(validOffer());
    EXPECT_EQ(offer,
        (BillingOffer { QStringLiteral("vantro-monthly-cloud-10h"), QStringLiteral("月度会员"), 2990,
            QStringLiteral("CNY"), 36'000'000, true }));
}

TEST(BillingWireConversionTest, StatusBoundaries)
{
    // Builds the change for a row. The inner lambda captures both arguments by value because it
    // runs later, after this call has returned.
    const auto membership = [](WireStatus::StatusPayload state, bool withPurchase) {
        return [state, withPurchase](WireStatus& s) {
            s.kind = WireStatus::KindPayload::monthlyMembership;
            s.status = state;
            if (withPurchase)
                s.membershipPurchase = WireStatus::MembershipPurchasePayload { 2990, {} };
        };
    };
    // The purchase must match the state: active and exhausted memberships need one, while an
    // expired membership or a trial may not have one.
    const QList<Row<WireStatus>> rows {
        { "valid trial", [](WireStatus&) {}, true },
        { "negative remaining time", [](WireStatus& s) { s.remainingDurationMs = -1; }, false },
        { "remaining time at the maximum", [](WireStatus& s) { s.remainingDurationMs = 3'600'000'000'000; },
            true },
        { "remaining time above the maximum",
            [](WireStatus& s) { s.remainingDurationMs = 3'600'000'000'001; }, false },
        { "invalid start date", [](WireStatus& s) { s.startsAt = QDateTime(); }, false },
        { "active membership with purchase", membership(WireStatus::StatusPayload::active, true), true },
        { "exhausted membership with purchase", membership(WireStatus::StatusPayload::exhausted, true),
            true },
        { "active membership without purchase", membership(WireStatus::StatusPayload::active, false), false },
        { "expired membership without purchase", membership(WireStatus::StatusPayload::expired, false),
            true },
        { "expired membership with purchase", membership(WireStatus::StatusPayload::expired, true), false },
        { "trial with purchase",
            [](WireStatus& s) {
                s.membershipPurchase = WireStatus::MembershipPurchasePayload { 2990, {} };
            },
            false },
        { "paid amount 0",
            [&](WireStatus& s) {
                // Runs first because it creates the purchase that the next line dereferences.
                membership(WireStatus::StatusPayload::active, true)(s);
                s.membershipPurchase->paidAmountFen = 0;
            },
            false },
    };
    expectTable(validStatus(), rows, &BillingWireConversion::status);

    // Only a start date is set, so the end date has to come out empty.
    WireStatus active = validStatus();
    membership(WireStatus::StatusPayload::active, true)(active);
    active.startsAt = at(0);
    const BillingStatus converted = BillingWireConversion::status(active);
    EXPECT_EQ(converted.kind, BillingEntitlementKind::monthlyMembership);
    EXPECT_EQ(converted.state, BillingEntitlementState::active);
    EXPECT_EQ(converted.startsAt, at(0));
    EXPECT_EQ(converted.endsAt, std::nullopt);
    EXPECT_EQ(converted.actualPaidAmountMinorUnits, 2990);
    EXPECT_EQ(converted.currency, QStringLiteral("CNY"));

    // Without a purchase, amount and currency are both absent; no zero or default currency stands
    // in for them.
    WireStatus expired = validStatus();
    membership(WireStatus::StatusPayload::expired, false)(expired);
    EXPECT_EQ(BillingWireConversion::status(expired).actualPaidAmountMinorUnits, std::nullopt);
    EXPECT_EQ(BillingWireConversion::status(expired).currency, std::nullopt);
}

TEST(BillingWireConversionTest, OrderBoundaries)
{
    using S = WireOrder::StatusPayload;
    // Replaces the whole order, then clears the paid time and paid amount together if paid is
    // false, as one without the other is refused.
    const auto settled = [](S state, bool paid) {
        return [state, paid](WireOrder& o) {
            o = settledOrder(state);
            if (!paid) {
                o.paidAt.reset();
                o.paidAmountFen.reset();
            }
        };
    };
    // Which fields may appear depends on the state. Paid and refunded need a paid time, expired
    // forbids it, and a payment exception converts with or without it.
    const QList<Row<WireOrder>> rows {
        { "pending with a link", [](WireOrder&) {}, true },
        { "identifier of 31 characters", [](WireOrder& o) { o.orderId.chop(1); }, false },
        { "identifier with a lower-case letter", [](WireOrder& o) { o.orderId[0] = QLatin1Char('a'); },
            false },
        { "amount 0", [](WireOrder& o) { o.amountFen = 0; }, false },
        { "amount 100,000,001", [](WireOrder& o) { o.amountFen = 100'000'001; }, false },
        { "invalid server time", [](WireOrder& o) { o.serverTime = QDateTime(); }, false },
        { "pending with recovery time only",
            [](WireOrder& o) {
                o.codeUrl.reset();
                o.codeUrlRecoveryAvailableAt = at(30);
            },
            true },
        { "pending with link and recovery time", [](WireOrder& o) { o.codeUrlRecoveryAvailableAt = at(30); },
            false },
        { "pending with neither", [](WireOrder& o) { o.codeUrl.reset(); }, false },
        { "pending with an invalid link",
            [](WireOrder& o) { o.codeUrl = QStringLiteral("https://pay.example/x"); }, false },
        { "pending with a paid time",
            [](WireOrder& o) {
                o.paidAt = at(60);
                o.paidAmountFen = o.amountFen;
            },
            false },
        { "paid", settled(S::paid, true), true },
        { "paid with a link",
            [&](WireOrder& o) {
                settled(S::paid, true)(o);
                o.codeUrl = QStringLiteral("weixin://wxpay/bizpayurl?pr=abc");
            },
            false },
        { "paid with a recovery time",
            [&](WireOrder& o) {
                settled(S::paid, true)(o);
                o.codeUrlRecoveryAvailableAt = at(30);
            },
            false },
        { "paid without a paid time", settled(S::paid, false), false },
        { "paid amount one more",
            [&](WireOrder& o) {
                // Starts from a matching payment, so 2991 paid against 2990 owed is the only fault
                // in this row.
                settled(S::paid, true)(o);
                o.paidAmountFen = o.amountFen + 1;
            },
            false },
        { "paid time without amount",
            [&](WireOrder& o) {
                settled(S::paid, true)(o);
                o.paidAmountFen.reset();
            },
            false },
        { "refunded", settled(S::refunded, true), true },
        { "refunded without a paid time", settled(S::refunded, false), false },
        { "expired", settled(S::expired, false), true },
        { "expired with a paid time", settled(S::expired, true), false },
        { "payment exception with a paid time", settled(S::paymentException, true), true },
        { "payment exception without one", settled(S::paymentException, false), true },
    };
    expectTable(pendingOrder(), rows, &BillingWireConversion::order);

    // Uses the state where payment is optional, to show that the paid time and amount are passed
    // on when present.
    WireOrder exception = settledOrder(S::paymentException);
    const BillingOrder converted = BillingWireConversion::order(exception);
    EXPECT_EQ(converted.id.rawValue(), exception.orderId);
    EXPECT_EQ(converted.state, BillingOrderState::paymentException);
    EXPECT_EQ(converted.currency, QStringLiteral("CNY"));
    EXPECT_EQ(converted.expiresAt, at(900));
    EXPECT_EQ(converted.serverTime, at(1));
    EXPECT_EQ(converted.paidAt, at(60));
    EXPECT_EQ(converted.paidAmountMinorUnits, 2990);
    EXPECT_EQ(converted.codeURL, std::nullopt);
}

} // namespace
} // namespace vantro
