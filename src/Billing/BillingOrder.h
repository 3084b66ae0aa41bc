#pragma once

#include "Billing/BillingOrderID.h"
#include "Billing/BillingOrderState.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <ostream>

namespace vantro {

// One payment order. The payment link (`codeURL`) is shown as a QR code while the order is
// pending; it is never part of the order's description.
struct BillingOrder {
    BillingOrderID id;
    BillingOrderState state = BillingOrderState::pending;
    qint64 amountMinorUnits = 0;
    QString currency;
    std::optional<QString> codeURL;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> serverTime;
    std::optional<QDateTime> codeURLRecoveryAvailableAt;
    std::optional<QDateTime> paidAt;
    std::optional<qint64> paidAmountMinorUnits;

    // "BillingOrder(id: <id>, state: <state>)" and nothing else.
    QString description() const;

    bool operator==(const BillingOrder&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BillingOrder& order);
void PrintTo(const BillingOrder& order, std::ostream* out);

} // namespace vantro
