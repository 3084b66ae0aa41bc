#pragma once

#include "Support/RawValueTable.h"

namespace vantro {

// What the account's allowance is. The raw values are the case names; they are internal
// (the wire spellings belong to the API and are mapped case by case).
enum class BillingEntitlementKind { trial, monthlyMembership, none };

inline constexpr RawValueTable<BillingEntitlementKind, 3> billingEntitlementKindRawValues { {
    u"trial",
    u"monthlyMembership",
    u"none",
} };

} // namespace vantro
