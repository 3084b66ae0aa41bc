#pragma once

#include "API/Generated/Components/Schemas/BillingOffer.h"
#include "API/Generated/Components/Schemas/BillingOrder.h"
#include "API/Generated/Components/Schemas/BillingStatus.h"
#include "Billing/BillingOffer.h"
#include "Billing/BillingOrder.h"
#include "Billing/BillingStatus.h"

namespace vantro {

// The one place where the cloud API's billing records become billing models. Each function
// checks every value against the billing rules and throws
// BillingServiceError(invalidResponse) for a record that breaks one.
class BillingWireConversion {
public:
    BillingWireConversion() = delete;

    static constexpr qint64 minimumAmount = 1;
    static constexpr qint64 maximumAmount = 100'000'000;
    static constexpr qint64 maximumDurationMilliseconds = 3'600'000'000'000;
    static constexpr qint64 minuteMilliseconds = 60'000;
    static constexpr qsizetype maximumDisplayNameUnits = 80;

    static BillingOffer offer(const Components::Schemas::BillingOffer& wire);
    static BillingStatus status(const Components::Schemas::BillingStatus& wire);
    static BillingOrder order(const Components::Schemas::BillingOrder& wire);

private:
    // The paid time and amount fit the order's state and amount.
    static bool validPaymentFields(const Components::Schemas::BillingOrder& wire);
    // A pending order has exactly one of a valid payment link and a recovery time; no other
    // order has either.
    static bool validCredentialFields(const Components::Schemas::BillingOrder& wire);
};

} // namespace vantro
