/*
 * Turns the generated wire records for offers, statuses and orders into billing models, and
 * refuses a record as a whole as soon as one check fails. The public functions share one pattern:
 * the require() tests run first, then enum values are translated while the model is built. A
 * failed test ends in refuse(), which throws invalidResponse, so a caller gets a complete model or
 * an exception. Values are not clamped or repaired, and no state is kept between calls.
 */
#include "Billing/BillingWireConversion.h"

#include "Billing/BillingPaymentCredential.h"
#include "Billing/BillingServiceError.h"

namespace vantro {

namespace {

using WireOffer = Components::Schemas::BillingOffer;
using WireStatus = Components::Schemas::BillingStatus;
using WireOrder = Components::Schemas::BillingOrder;

// The product identifier and the currency enter the models from these constants; the conversions
// read neither from the wire record.
constexpr auto productID = QLatin1String("vantro-monthly-cloud-10h");
constexpr auto currencyCode = QLatin1String("CNY");

[[noreturn]] void refuse()
{
    throw BillingServiceError(BillingServiceError::Code::invalidResponse);
}

void require(bool condition)
{
    if (!condition)
        refuse();
}

bool isAmount(qint64 value)
{
    return value >= BillingWireConversion::minimumAmount && value <= BillingWireConversion::maximumAmount;
}

bool isValidDate(const QDateTime& date)
{
    return date.isValid();
}

bool isAbsentOrValidDate(const std::optional<QDateTime>& date)
{
    return !date || isValidDate(*date);
}

bool hasControlCharacter(const QString& text)
{
    // Decoding to UCS-4 first lets a character outside the BMP be judged as one code point instead
    // of two surrogates. Format characters count as well as control characters, so a name holding
    // the right-to-left override U+202E is refused just like one holding a line feed.
    for (const uint scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

BillingEntitlementKind kindOf(WireStatus::KindPayload kind)
{
    switch (kind) {
    case WireStatus::KindPayload::trial:
        return BillingEntitlementKind::trial;
    case WireStatus::KindPayload::monthlyMembership:
        return BillingEntitlementKind::monthlyMembership;
    case WireStatus::KindPayload::none:
        return BillingEntitlementKind::none;
    }
    // Reached when the value matches no enumerator. An unknown kind is refused rather than passed
    // on as none.
    refuse();
}

BillingEntitlementState stateOf(WireStatus::StatusPayload status)
{
    switch (status) {
    case WireStatus::StatusPayload::active:
        return BillingEntitlementState::active;
    case WireStatus::StatusPayload::exhausted:
        return BillingEntitlementState::exhausted;
    case WireStatus::StatusPayload::expired:
        return BillingEntitlementState::expired;
    case WireStatus::StatusPayload::voided:
        return BillingEntitlementState::voided;
    case WireStatus::StatusPayload::refunded:
        return BillingEntitlementState::refunded;
    case WireStatus::StatusPayload::unavailable:
        return BillingEntitlementState::unavailable;
    }
    refuse();
}

BillingOrderState stateOf(WireOrder::StatusPayload status)
{
    switch (status) {
    case WireOrder::StatusPayload::pending:
        return BillingOrderState::pending;
    case WireOrder::StatusPayload::paid:
        return BillingOrderState::paid;
    case WireOrder::StatusPayload::expired:
        return BillingOrderState::expired;
    case WireOrder::StatusPayload::paymentException:
        return BillingOrderState::paymentException;
    case WireOrder::StatusPayload::refunded:
        return BillingOrderState::refunded;
    }
    refuse();
}

} // namespace

BillingOffer BillingWireConversion::offer(const WireOffer& wire)
{
    require(isAmount(wire.amountFen));
    require(!wire.displayName.isEmpty() && wire.displayName.size() <= maximumDisplayNameUnits
        && !hasControlCharacter(wire.displayName));
    // The allowance must be a whole number of minutes, at least one. 36,000,000 ms (600 minutes)
    // passes; 90,000 ms leaves a remainder of 30,000 and is refused.
    require(wire.includedDurationMs >= minuteMilliseconds
        && wire.includedDurationMs <= maximumDurationMilliseconds
        && wire.includedDurationMs % minuteMilliseconds == 0);
    return BillingOffer {
        .productID = productID,
        .displayName = wire.displayName,
        .amountMinorUnits = wire.amountFen,
        .currency = currencyCode,
        .includedDurationMilliseconds = wire.includedDurationMs,
        .purchasable = wire.purchasable,
    };
}

BillingStatus BillingWireConversion::status(const WireStatus& wire)
{
    require(wire.remainingDurationMs >= 0 && wire.remainingDurationMs <= maximumDurationMilliseconds);
    require(isAbsentOrValidDate(wire.startsAt) && isAbsentOrValidDate(wire.endsAt));
    // A purchase record must be present exactly when a monthly membership is active or exhausted.
    // A trial, or a monthly membership that is expired, voided, refunded or unavailable, is
    // refused if it carries one.
    const bool paidMembership = wire.kind == WireStatus::KindPayload::monthlyMembership
        && (wire.status == WireStatus::StatusPayload::active
            || wire.status == WireStatus::StatusPayload::exhausted);
    if (paidMembership)
        require(wire.membershipPurchase.has_value() && isAmount(wire.membershipPurchase->paidAmountFen));
    else
        require(!wire.membershipPurchase.has_value());

    BillingStatus status {
        .kind = kindOf(wire.kind),
        .state = stateOf(wire.status),
        .remainingDurationMilliseconds = wire.remainingDurationMs,
        .startsAt = wire.startsAt,
        .endsAt = wire.endsAt,
        .purchaseAllowed = wire.purchaseAllowed,
        .actualPaidAmountMinorUnits = std::nullopt,
        .currency = std::nullopt,
    };
    // By now a purchase implies a running membership with an amount in range. Amount and currency
    // are set together, because MembershipPresentation shows the paid price only when it has both.
    if (wire.membershipPurchase) {
        status.actualPaidAmountMinorUnits = wire.membershipPurchase->paidAmountFen;
        status.currency = QString(currencyCode);
    }
    return status;
}

BillingOrder BillingWireConversion::order(const WireOrder& wire)
{
    // The identifier must parse before anything else is looked at; the dereference of id further
    // down relies on the check that follows.
    const std::optional<BillingOrderID> id = BillingOrderID::make(wire.orderId);
    require(id.has_value());
    require(isAmount(wire.amountFen));
    require(isValidDate(wire.createdAt) && isValidDate(wire.expiresAt) && isValidDate(wire.serverTime));
    require(isAbsentOrValidDate(wire.codeUrlRecoveryAvailableAt) && isAbsentOrValidDate(wire.paidAt));
    require(validPaymentFields(wire));
    require(validCredentialFields(wire));
    return BillingOrder {
        .id = *id,
        .state = stateOf(wire.status),
        .amountMinorUnits = wire.amountFen,
        .currency = currencyCode,
        .codeURL = wire.codeUrl,
        .expiresAt = wire.expiresAt,
        .serverTime = wire.serverTime,
        .codeURLRecoveryAvailableAt = wire.codeUrlRecoveryAvailableAt,
        .paidAt = wire.paidAt,
        .paidAmountMinorUnits = wire.paidAmountFen,
    };
}

bool BillingWireConversion::validPaymentFields(const WireOrder& wire)
{
    // Paid time and paid amount come together or not at all, which lets the switch below test
    // paidAt alone for both.
    if (wire.paidAt.has_value() != wire.paidAmountFen.has_value())
        return false;
    // Partial and excess payments are refused: for an order of 2900, a paid amount of 2900 passes
    // and 2800 does not.
    if (wire.paidAmountFen && (!isAmount(*wire.paidAmountFen) || *wire.paidAmountFen != wire.amountFen))
        return false;
    switch (wire.status) {
    case WireOrder::StatusPayload::pending:
    case WireOrder::StatusPayload::expired:
        return !wire.paidAt.has_value();
    case WireOrder::StatusPayload::paid:
    case WireOrder::StatusPayload::refunded:
        return wire.paidAt.has_value();
    // A payment exception may stand with or without a recorded payment, so both forms pass.
    case WireOrder::StatusPayload::paymentException:
        return true;
    }
    return false;
}

bool BillingWireConversion::validCredentialFields(const WireOrder& wire)
{
    if (wire.status != WireOrder::StatusPayload::pending)
        return !wire.codeUrl.has_value() && !wire.codeUrlRecoveryAvailableAt.has_value();
    // Equal answers mean both are present or both are missing. Past this line exactly one is
    // there, so a missing link below implies a recovery time.
    if (wire.codeUrl.has_value() == wire.codeUrlRecoveryAvailableAt.has_value())
        return false;
    return !wire.codeUrl || BillingPaymentCredential::isValidCodeURL(wire.codeUrl);
}

} // namespace vantro
