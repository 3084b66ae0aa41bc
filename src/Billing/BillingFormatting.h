#pragma once

#include "Billing/BillingAmountParts.h"
#include "Billing/BillingStatus.h"
#include "Support/VantroLanguage.h"

#include <QString>

#include <optional>

namespace vantro {

// The two texts billing numbers become: a price split into symbol and number, and the
// one-line remaining allowance. Pure functions, any thread.
class BillingFormatting {
public:
    BillingFormatting() = delete;

    // `minorUnits` hundredths of `currency` ("CNY" -> "¥", "USD" -> "$", "EUR" -> "€", any other
    // code -> the upper-cased code and a space), the number with exactly two decimals and no
    // grouping, in the language's number format. Exact: no floating point.
    static BillingAmountParts amountParts(
        qint64 minorUnits, const QString& currency, VantroLanguage language);

    // The remaining time in whole minutes and seconds, a started second counting as a whole
    // one; "unavailable" without a status or for a status in state unavailable.
    static QString allowanceText(const std::optional<BillingStatus>& status, VantroLanguage language);
};

} // namespace vantro
