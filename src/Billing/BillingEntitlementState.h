#pragma once

#include "Support/RawValueTable.h"

namespace vantro {

// Where the account's allowance stands. Raw values are the case names (internal).
enum class BillingEntitlementState { active, exhausted, expired, voided, refunded, unavailable };

inline constexpr RawValueTable<BillingEntitlementState, 6> billingEntitlementStateRawValues { {
    u"active",
    u"exhausted",
    u"expired",
    u"voided",
    u"refunded",
    u"unavailable",
} };

} // namespace vantro
