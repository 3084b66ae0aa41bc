#pragma once

#include <QString>

#include <ostream>

namespace vantro {

// A price ready to show: the currency symbol or code before the number, and the number
// with two decimals.
struct BillingAmountParts {
    QString prefix;
    QString value;

    bool operator==(const BillingAmountParts&) const = default;

    friend void PrintTo(const BillingAmountParts& parts, std::ostream* out)
    {
        *out << '"' << parts.prefix.toStdString() << "\" \"" << parts.value.toStdString() << '"';
    }
};

} // namespace vantro
