#pragma once

#include "Support/RawValueTable.h"

namespace vantro {

// Where a payment order stands. Raw values are the case names (internal).
enum class BillingOrderState { pending, paid, expired, paymentException, refunded };

inline constexpr RawValueTable<BillingOrderState, 5> billingOrderStateRawValues { {
    u"pending",
    u"paid",
    u"expired",
    u"paymentException",
    u"refunded",
} };

} // namespace vantro
