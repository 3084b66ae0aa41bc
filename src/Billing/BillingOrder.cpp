/*
 * Builds an order's one-line description from its id and state, which stream output and PrintTo
 * both reuse.
 */
#include "Billing/BillingOrder.h"

namespace vantro {

QString BillingOrder::description() const
{
    return QStringLiteral("BillingOrder(id: %1, state: %2)")
        .arg(id.rawValue(), billingOrderStateRawValues.rawValue(state));
}

std::ostream& operator<<(std::ostream& out, const BillingOrder& order)
{
    return out << order.description().toStdString();
}

void PrintTo(const BillingOrder& order, std::ostream* out)
{
    *out << order;
}

} // namespace vantro
