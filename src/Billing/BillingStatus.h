#pragma once

#include "Billing/BillingEntitlementKind.h"
#include "Billing/BillingEntitlementState.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantro {

// The account's current allowance. For a status the service built, the paid amount and its
// currency are both present exactly when the kind is monthlyMembership and the state is
// active or exhausted.
struct BillingStatus {
    BillingEntitlementKind kind = BillingEntitlementKind::none;
    BillingEntitlementState state = BillingEntitlementState::unavailable;
    qint64 remainingDurationMilliseconds = 0;
    std::optional<QDateTime> startsAt;
    std::optional<QDateTime> endsAt;
    bool purchaseAllowed = false;
    std::optional<qint64> actualPaidAmountMinorUnits;
    std::optional<QString> currency;

    // A monthly membership that is active or exhausted.
    bool showsCurrentMembership() const
    {
        return kind == BillingEntitlementKind::monthlyMembership
            && (state == BillingEntitlementState::active || state == BillingEntitlementState::exhausted);
    }

    bool operator==(const BillingStatus&) const = default;
};

} // namespace vantro
